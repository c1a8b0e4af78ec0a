; Door-kit settings for the Tumblerock demo (make play runs tumblerock /L)
BBSTYPE LOCAL
SYSOPFIRST ALDER
SYSOPLAST FINCH
BBSNAME The Tumblerock Demo BBS
STATUS ON
MAXTIME 60
