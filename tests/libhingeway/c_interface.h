/* The C test's functions, compiled once as C89 and once as C99 (prefixes
   c90_ and c99_), called by the C++ tests. */
#ifndef C_INTERFACE_H
#define C_INTERFACE_H
#ifdef __cplusplus
extern "C" {
#endif

#define C_INTERFACE_FUNCTIONS(prefix)                                                            \
  /* NULL when every call made before a start answered as documented, else what did not. */ \
  const char *prefix##before_start(void);                                                   \
  /* A whole door in C: start, greet, read a line, log it, end with code 7. */            \
  int prefix##door(int argc, char **argv, const char *control_file);                        \
  /* What the door's exit hook was told: reason * 1000 + code, or -1. */                    \
  int prefix##door_exit(void);                                                              \
  /* The error codes' names, texts and the version as the header gives them. */           \
  const char *prefix##error_name(int code);                                                 \
  const char *prefix##error_text(int code);                                                 \
  unsigned long prefix##header_version(void);

C_INTERFACE_FUNCTIONS(c90_)
C_INTERFACE_FUNCTIONS(c99_)

#ifdef __cplusplus
}
#endif
#endif
