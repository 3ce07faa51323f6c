// Errors that end the running command. The window shows what() in a message box and
// stays usable; the command-line tool prints it on stderr. What the command did before
// the error stays done.
#pragma once

#include <cfenv>
#include <stdexcept>
#include <string>

class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An invalid operation, a division by zero or an overflow in extended or real arithmetic.
class FloatingPointError : public CommandError {
public:
    using CommandError::CommandError;
};

// A file that cannot be created, opened, read or written: names the file and gives the
// system's reason.
class FileError : public CommandError {
public:
    using CommandError::CommandError;
    // "Cannot <action> file <path>: <strerror(errorNumber)>"
    static FileError FromErrno(const std::string& action, const std::string& path, int errorNumber);
};

inline constexpr const char* OverflowText = "Floating point overflow";
inline constexpr const char* DivisionByZeroText = "Floating point division by zero";
inline constexpr const char* InvalidOperationText = "Invalid floating point operation";
// What a command that ran out of memory (std::bad_alloc) ends with.
inline constexpr const char* OutOfMemoryText = "Not enough memory";

// The flags that end a command: overflow, division by zero, invalid operation.
inline constexpr int FloatingPointErrorFlags = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

// Commands clear the floating-point flags (x87 and SSE) when they start and check them
// where an error has to end them. Underflow and inexact results pass silently.
void ClearFloatingPointFlags();
// Throws FloatingPointError when an overflow, a division by zero or an invalid operation
// has been flagged since the last clear (in that order of precedence) and clears the flags.
void CheckFloatingPoint();
[[noreturn]] void RaiseFloatingPointOverflow();

// Keeps the floating-point environment of the running command (the flags of x87 and SSE,
// the rounding and the precision) across work that is not its own arithmetic: a message
// box, a dialog or an event loop in the middle of a command. The toolkit's event handling
// and drawing raise flags of their own, which must neither end the command nor hide the
// flags that the command raised before.
class KeptFloatingPointEnvironment {
public:
    KeptFloatingPointEnvironment() { std::fegetenv(&environment_); }
    ~KeptFloatingPointEnvironment() { std::fesetenv(&environment_); }
    KeptFloatingPointEnvironment(const KeptFloatingPointEnvironment&) = delete;
    KeptFloatingPointEnvironment& operator=(const KeptFloatingPointEnvironment&) = delete;

private:
    std::fenv_t environment_;
};

// Rounds an extended value to a real. A finite value beyond the real range is an overflow.
double ToReal(long double x);
