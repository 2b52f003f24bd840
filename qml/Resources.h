#pragma once

namespace lorvane {
// Registers the compiled-in QML documents, fonts and images. The resources live in a
// static library, so they must be pulled in explicitly by whoever needs them.
void initResources();
}
