// Qt's font database filled, and the families a window will ask after looked up, on a worker while
// the main thread builds that window. Both cost the first window some milliseconds of the main
// thread otherwise: reading the font configuration, listing the installed fonts, and resolving
// each family name through the configuration's substitution rules.
#pragma once

#include <QStringList>

#include <future>

namespace uip {

// Begins the work once the application object exists (Qt's font database needs it). Done earlier,
// reading the configuration slowed the application object's own making more than it saved. The
// returned future waits for the work when it goes, which must be before the application object.
std::future<void> readFontDatabaseMeanwhile(QStringList families);

} // namespace uip
