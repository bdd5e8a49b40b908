#include "explorer/dialogs/rules/PropertyDialogs.h"

namespace qst {

std::string GettingPropertiesText(const std::string& path) {
    return "Getting " + path + " properties...";
}

std::string CloakStateText(bool cloaked) {
    return cloaked ? "This Project is cloaked." : "This Project is not cloaked.";
}

}  // namespace qst
