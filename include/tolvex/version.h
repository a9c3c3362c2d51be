/* The version of tolvex: the one place it is written. CMake reads it too. */
#ifndef TOLVEX_VERSION_H
#define TOLVEX_VERSION_H

#define TOLVEX_VERSION_MAJOR 0
#define TOLVEX_VERSION_MINOR 4
#define TOLVEX_VERSION_PATCH 0
#define TOLVEX_VERSION_STRING "0.4.0"

#endif /* TOLVEX_VERSION_H */
