// Units of the export live beside this file, one header/source pair each.
