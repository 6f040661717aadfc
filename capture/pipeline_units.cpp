// Units of the pipeline live beside this file, one header/source pair each.
