# The sizes of the program's icon, in pixels: the Linux icon theme's and the Windows icon's.
set(ICON_SIZES 16 24 32 48 64 128 256)
