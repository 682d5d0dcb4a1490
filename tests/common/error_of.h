#pragma once
// The error a call raised, if any, as a value a test can compare and print.
#include <optional>
#include <ostream>
#include <string>

#include "sender/errors.h"

struct Caught {
    ErrorKind kind;
    std::string message;
    int code = 0;  // the system's, as the error carries it
    bool operator==(const Caught&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Caught& c)
    {
        return out << "kind " << static_cast<int>(c.kind) << ", code " << c.code << ": " << c.message;
    }
};

template <class Call>
std::optional<Caught> ErrorOf(Call&& call)
{
    try {
        call();
    } catch (const TransferError& e) {
        return Caught{e.kind(), e.what(), e.Code()};
    }
    return std::nullopt;
}
