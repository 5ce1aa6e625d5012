#pragma once

namespace fuzzsupport {

// Qt's application object for the targets that need one, on the offscreen platform,
// with the per-user folders in the scratch folder. Made once per process.
enum class QtLevel { Core, Gui, Widgets };
void EnsureQtApplication(QtLevel level);

} // namespace fuzzsupport
