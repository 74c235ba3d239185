// Hands the document-bundle readers and inspectors to the sound-file factories, which live below
// the document library. Called once at start-up, before the first import or inspection.
#pragma once

namespace vesk {

void registerDocumentFileBackends();

} // namespace vesk
