// Message boxes that show their texts as they stand. Qt takes a text that looks like HTML for rich
// text, so a file name or a stored value holding markup would be drawn as markup, with images and
// links. Main thread.
#pragma once

class QMessageBox;

namespace uip {

// Makes every text of the box plain, its informative text included; call it once the texts are set.
void showTextsPlain(QMessageBox& box);

} // namespace uip
