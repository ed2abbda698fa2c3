// Named in tests/CMakeLists.txt from the time the support library had no sources of its own. It
// has them now: this file can go together with its mention there.
