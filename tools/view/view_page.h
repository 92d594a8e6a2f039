// The viewer's page: one HTML file with its script and style, built into the
// program (view/page.html) so that nothing else has to be installed or served.
#pragma once

#include <string>

namespace tarvex_tool::view {

const std::string& viewPage();

}  // namespace tarvex_tool::view
