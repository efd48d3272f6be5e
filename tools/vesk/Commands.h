#pragma once
// The commands of vesk. Each takes the words after its name, prints what it found or received,
// and returns its exit status: 0 done, 1 refused or not found. A usage mistake raises
// UsageError (status 2), a failure that ends the command raises Failure (status 1).
#include "Options.h"

#include <span>
#include <stdexcept>
#include <string>

namespace vesk::tool {

// What went wrong and what to do about it, as one line for standard error.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Command {
    const CommandUsage& Usage;
    int (*Run)(const Options& Given);
};

extern const Command WindowsCommand;
extern const Command SessionsCommand;
extern const Command SendCommand;
extern const Command ListenCommand;
extern const Command ServeCommand;
extern const Command MonitorCommand;
extern const Command NamesCommand;
extern const Command RegisterCommand;
extern const Command EndSessionCommand;
extern const Command MessageCommand;

} // namespace vesk::tool
