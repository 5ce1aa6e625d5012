#pragma once

namespace fuzzsupport {

// Qt's application object for the targets that need one, on the offscreen platform,
// with the per-user folders in the scratch folder. Made once per process; Qt objects a
// target keeps from run to run are made on the heap and never deleted, since the
// application may end before them.
enum class QtLevel { Core, Gui, Widgets };
void EnsureQtApplication(QtLevel level);

} // namespace fuzzsupport
