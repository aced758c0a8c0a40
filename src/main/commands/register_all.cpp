#include "main/commands/register.hpp"

namespace brivet {

void register_all_commands(CommandTable& table) { (void)table; }

}  // namespace brivet
