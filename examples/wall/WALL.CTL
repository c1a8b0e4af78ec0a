; The Wall's control file: the door kit's keywords, and WALLLINES.
SYSOPFIRST Alder
SYSOPLAST Finch
BBSNAME The Tumblerock BBS
BBSTYPE DOOR32
STATUS ON
WALLLINES 10
