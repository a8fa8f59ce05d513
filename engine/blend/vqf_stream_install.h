#pragma once
// Start-up wiring of the engine image stream: the clipboard's stream codec,
// the thumbnail maker (a reduced copy through the compositor) and the
// reader of the stream's layer records.

namespace VQ {

// Called once at start-up, after InstallLayerRecordReaders.
void InstallVqfStreamCodec();

}  // namespace VQ
