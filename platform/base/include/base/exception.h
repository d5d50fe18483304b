// The class library's invalid-argument exception: every out-of-range index of the string and
// collection classes throws it (by value; catch it by reference).
#pragma once

#include <stdexcept>

class CInvalidArgException : public std::invalid_argument {
public:
    explicit CInvalidArgException(const char *what = "invalid argument") : std::invalid_argument(what) {}
};

[[noreturn]] void AfxThrowInvalidArgException();
