#pragma once
// appcheck's record commands: the film record and "Configuration" as two users meet them, each
// through the classes its window uses, keeping between commands what the window would keep (the
// film as read, the rows as read), so that two runs side by side are two users.
#include "AppCheckRunner.h"

#include <vector>

namespace appcheck {

// filmload, filmsave, vsopen, vsedit.
std::vector<Command> recordCommands();

}  // namespace appcheck
