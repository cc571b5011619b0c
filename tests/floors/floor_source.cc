// A source of some floor: the tests of tests/CMakeLists.txt compile it with one header
// of another floor included first, to show which floors it can see.
