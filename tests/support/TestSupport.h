#pragma once
// Helpers shared by the test programs.
#include <QString>

namespace testsupport {
// Folder of the source tree (VORNEL_SOURCE_DIR, set by CTest).
QString sourceDir();
// Folder of the build tree (VORNEL_BINARY_DIR, set by CTest).
QString binaryDir();
}  // namespace testsupport
