#pragma once
// The engine's installable slots (codecs, readers, makers, hooks): lower
// engine folders declare them, higher folders and the document side fill
// them. Every slot is listed once, in engine_slots.cpp, with what fills it.

#include <span>

namespace VQ {

struct EngineSlot {
    const char* name;      // the slot, as its header names it
    const char* filledBy;  // the code that fills it; null while nothing in the program does
    bool (*isFilled)();
};

// Fills every slot that the program has code for. Called once at start-up,
// after VQGlobal::Init; calling it again changes nothing.
void InstallEngineSlots();
// The same but the shell's main tool engine (engine_document_slots.cpp): what
// reading, drawing and writing documents use, for programs without a window.
void InstallDocumentEngineSlots();

// Every slot of the engine, filled or not.
std::span<const EngineSlot> EngineSlots();

}  // namespace VQ
