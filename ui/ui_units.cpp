// Units of the desktop program live beside this file, one header/source pair each.
