// Opening URLs and files with xdg-open, the target as one argument.
#pragma once

#include "platform/opener.hpp"

namespace brivet {

class XdgOpener : public platform::Opener {
public:
    Result<void> open(const std::string& target) override;
};

}  // namespace brivet
