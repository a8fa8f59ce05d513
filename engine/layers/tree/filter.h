#pragma once
// The least of the engine filter framework that the layers need: the filter
// base as a filter layer owns it, the factory that rebuilds a built-in filter
// from its stored record, and the tool engine a filter layer runs its filter
// in. The filters (engine/filters) derive from it; the factory and the tool
// engine maker are slots that the start-up fills (app/engine_slots.cpp).

#include <cstdint>

#include "engine/core/archive.h"
#include "engine/core/fcolor.h"
#include "engine/core/fcolors.h"

namespace VQ {

class Pinsel;

class Filter {
public:
    // Rebuilds a built-in filter from its record; null when the record names
    // a class the factory does not make (the record is then passed over).
    using BuiltinReader = Filter* (*)(ARCBase& archive);

    Filter() = default;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    virtual ~Filter() = default;

    // Writes the filter's record: class name, settings and parameters.
    virtual void SaveParams(ARCBase& archive) = 0;
    // Colour modes the filter accepts, bit 1 << mode: all but indexed.
    virtual std::uint32_t SupportedKinds(Pinsel* /*engine*/) { return ~(std::uint32_t{1} << ColorModeIndexed); }
    // True lets the work stop at the content's bounds: the filter needs
    // something to work on. False: it also draws where nothing was.
    virtual bool DescFlag18() { return true; }
    // The colour mode the filter wants its blocks in; 0 takes them as they come.
    virtual int PreferredMode() { return workingMode; }
    // Takes the mode and palette of the colour space the blocks come in.
    void SetColorSpace(const FColors& space) { workSpace = space; }
    const FColors& GetColorSpace() const { return workSpace; }

    // A new filter from a record (ownership passes to the caller); null
    // without an installed factory or for a class it does not make.
    static Filter* ReadBuiltin(ARCBase& archive) {
        BuiltinReader reader = BuiltinReaderSlot();
        return reader ? reader(archive) : nullptr;
    }
    static BuiltinReader GetBuiltinReader() { return BuiltinReaderSlot(); }
    // Installs the factory (null removes it); returns the one it replaces.
    static BuiltinReader SetBuiltinReader(BuiltinReader reader) {
        BuiltinReader old = BuiltinReaderSlot();
        BuiltinReaderSlot() = reader;
        return old;
    }

    std::int8_t workingMode = 0;
    FColors workSpace{ColorModeGray};

private:
    static BuiltinReader& BuiltinReaderSlot() {
        static BuiltinReader reader = nullptr;
        return reader;
    }
};

// The tool engine a filter layer owns, made and destroyed by the tool
// library (a layer cannot construct one itself). Without installed hooks a
// filter layer has no tool engine and its filter runs with none.
struct FilterToolEngineHooks {
    Pinsel* (*make)() = nullptr;
    void (*destroy)(Pinsel* engine) = nullptr;
};

inline FilterToolEngineHooks& InstalledFilterToolEngineHooks() {
    static FilterToolEngineHooks hooks;
    return hooks;
}

// Returns the hooks it replaces.
inline FilterToolEngineHooks SetFilterToolEngineHooks(const FilterToolEngineHooks& hooks) {
    FilterToolEngineHooks old = InstalledFilterToolEngineHooks();
    InstalledFilterToolEngineHooks() = hooks;
    return old;
}

}  // namespace VQ
