/*
 * The filter plug-in interface: the one header a plug-in module includes.
 * Plain C, no engine headers.
 *
 * A plug-in is a shared object in the program folder's "Plugin/" directory.
 * It exports VQPluginAbiVersion(), which must answer VQ_PLUGIN_ABI_VERSION
 * (the host refuses the module otherwise, before any entry is called), and
 * entries named "EntryPoint1", "EntryPoint2", ... without gaps; each entry is
 * one filter.
 *
 * Trust: a loaded plug-in is trusted in-process code; it runs with the
 * program's rights and can do anything the program can. The host only keeps
 * a buggy answer from corrupting its own state: every descriptor field, run
 * record override, size, count, index and pointer that comes back is checked
 * before use. The program loads modules only from its own "Plugin/" folder
 * and never because a document asks for it.
 *
 * Texts in these records are the engine's CP932 byte strings, zero-ended
 * (the program paths of the host record excepted, see there).
 * No C++ exception crosses the boundary: a service that fails (out of
 * memory, the user cancelled) answers its failure value and the host raises
 * the error after the entry returns. An entry should return promptly once a
 * service has failed (ProgressStep answers non-zero).
 *
 * Records are little-endian, natural alignment, pointers 8 bytes; the
 * offsets are pinned below.
 */
#ifndef VQ_PLUGIN_ABI_H
#define VQ_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VQ_PLUGIN_ABI_VERSION 1
/* The version word at the head of every record. */
#define VQ_PLUGIN_RECORD_VERSION 256
/* Requested plug-in type: filter. */
#define VQ_PLUGIN_TYPE_FILTER 1
/* Highest descriptor size or version the host takes. */
#define VQ_PLUGIN_DESC_MAX_SIZE 256
/* Bytes of the describe request's compatibility code (8 and a zero). */
#define VQ_PLUGIN_COMPAT_BYTES 9
#define VQ_PLUGIN_MESSAGE_BYTES 256
/* Bounds of the services: Alloc answers null beyond VQ_PLUGIN_MAX_ALLOC
 * bytes (and the host raises its out-of-memory error), planes hold at most
 * VQ_PLUGIN_MAX_PLANE_SAMPLES, a region picture VQ_PLUGIN_MAX_PICTURE_SAMPLES
 * per plane, guide rows run from 0 to VQ_PLUGIN_MAX_GUIDE_ROW, a kernel
 * reaches at most VQ_PLUGIN_MAX_KERNEL_REACH each way. */
#define VQ_PLUGIN_MAX_ALLOC (1 << 29)
#define VQ_PLUGIN_MAX_PLANE_SAMPLES (1 << 26)
#define VQ_PLUGIN_MAX_PICTURE_SAMPLES (1 << 24)
#define VQ_PLUGIN_MAX_GUIDE_ROW 63
#define VQ_PLUGIN_MAX_KERNEL_REACH 255
/* The most channels a pixel service reads or writes at once. */
#define VQ_PLUGIN_MAX_CHANNELS 4

/* Selectors. */
enum {
    VQ_SEL_DESCRIBE = 1,
    VQ_SEL_PREPARE_RUN = 2,
    VQ_SEL_SHOW_DIALOG = 3,
    VQ_SEL_BEGIN_RUN = 4,
    VQ_SEL_END_RUN = 5,
    VQ_SEL_PROCESS = 6,
    VQ_SEL_SET_PARAMETERS = 7,
    VQ_SEL_GET_PARAMETERS = 8,
    VQ_SEL_NOTIFY = 9,
    VQ_SEL_SELECTED = 10,
    VQ_SEL_RELEASED = 11,
    VQ_SEL_INVOKE = 12
};

/* Execution kinds (descriptor kind). */
enum {
    VQ_KIND_BLOCK = 1,
    VQ_KIND_PIXEL = 2,
    VQ_KIND_BAND = 3,
    VQ_KIND_BAND_ALL = 4,
    VQ_KIND_KERNEL = 5,
    VQ_KIND_WHOLE = 6
};

/* The status integer as the host presets it before each call: an entry
 * that does not write it has not done the call. Process is preset to
 * "not done" as well, so a silent entry leaves its block unchanged. */
#define VQ_STATUS_NOT_DONE (-1)

typedef struct VQPluginRect {
    int32_t left, top, right, bottom; /* inclusive corners */
    uint8_t valid;
    uint8_t pad[3];
} VQPluginRect;

typedef struct VQPluginRectF {
    float left, top, right, bottom;
    uint8_t valid;
    uint8_t pad[3];
} VQPluginRectF;

/* Engine colour. components: red/green/blue for RGB, gray (or index) for
 * grey and indexed, cmyk for CMYK. Name texts are null in this edition. */
typedef struct VQPluginColor {
    uint16_t red, green, blue;
    uint16_t pad0;
    int32_t mode;
    uint16_t gray;
    uint16_t cmyk[4];
    uint16_t pad1;
    const char* name1;
    const char* name2;
} VQPluginColor;

/* A plane of width x height 16-bit samples. While samples is null every
 * sample is the uniform value. Samples may be shared between planes (a
 * reference count lives in the host's block header); call PlaneSamples
 * before writing. */
typedef struct VQPluginPlane {
    uint16_t* samples;
    uint32_t uniform;
    int32_t width;
    int32_t height;
    uint8_t flag;
    uint8_t pad[3];
} VQPluginPlane;

struct FilterRecord;
typedef int32_t (*VQPluginEntry)(int32_t selector, struct FilterRecord* record, intptr_t data, int32_t* status);
typedef int32_t (*VQPluginAbiVersionFunction)(void);

/* Entry descriptor, preset by the host before Describe. */
typedef struct PluginEntryDesc {
    int32_t size;             /* 256; the entry is refused when above 256 */
    int32_t pad0;
    VQPluginEntry entry;      /* every later call goes through this field */
    int32_t type;             /* must stay VQ_PLUGIN_TYPE_FILTER */
    int32_t kind;             /* VQ_KIND_*; others are selectable but never run */
    uint8_t flag16;
    uint8_t flag17;
    uint8_t skipsTransparent; /* 1: fully transparent blocks are skipped */
    uint8_t needsTransparentLayer;
    int32_t supportedModes;   /* bit m: colour mode m handled natively */
    int32_t workingColorCode; /* single bit 2..2048 = mode 1..11, 0 the layer's own */
    uint8_t progressOn;
    uint8_t byte29;
    uint8_t pad1[2];
    int32_t value32;
    int32_t pad2;
    char* compatCode;         /* the host's 8-character code and a zero */
    int32_t* describeStatus;  /* preset -1, must stay -1 */
    char* messageBuffer;      /* 256 zero bytes; not read by the host */
    const char* name;         /* fallback menu text */
    const char* menuText;
    const char* secondText;
    const char* thirdText;
    int32_t value64, value68, value72;
    uint8_t bytes76[10];
    uint8_t pad3[2];
    int32_t value88;
    int32_t pad4;
} PluginEntryDesc;

typedef struct PluginHostRecord PluginHostRecord;

typedef struct FilterRecord {
    int32_t code;     /* "VQBi", first character in the top byte */
    int32_t kind;     /* "Filt" */
    int32_t version;  /* 256 */
    uint8_t reserved12[32];
    int32_t reserved44;
    PluginHostRecord* host;
    PluginEntryDesc* desc;
    struct PluginRunRecord* run;
    int32_t reserved60, reserved64;
    void* request;       /* the current Process request */
    void* paramBlob;     /* allocated with the host's Alloc */
    int32_t paramSize;
    int32_t pad;
} FilterRecord;

/* Run record of kinds 1-5, preset by the host before PrepareRun. */
typedef struct PluginRunRecord {
    int32_t size;
    uint8_t uniformShortcut;
    uint8_t pad5[3];
    int32_t passCount;
    uint8_t colorsProvided;
    uint8_t pad13[3];
    VQPluginColor* fillColor; /* host colours (NewColor); freed with the record */
    int16_t unused20;
    uint8_t pad26[2];
    int32_t top, bottom, left, right;
    int32_t rowStep;
    int32_t mergeKind;
    int32_t stepX, stepY, extraX, extraY;
    int32_t orientation;
    uint8_t reservedByte;
    uint8_t wantsUniformInfo;
    uint8_t pad74[2];
    int32_t preMaskMode;
    uint8_t preMaskInvert;
    uint8_t pad81[7];
    VQPluginColor* keyColor;
    uint16_t preMaskTolerance;
    uint8_t pad98[2];
    int32_t kernelStepX, kernelStepY;
    int32_t expansionMode;
    uint8_t sharpen;
    uint8_t invert;
    uint8_t explicitOffsets;
    uint8_t pad115;
    uint8_t pad116[4];
    int32_t* offsets;   /* entry i is added to channel i's result */
    int32_t offsetCount;
    int32_t unused112;
    uint8_t unused116[12];
    VQPluginRect rect;
} PluginRunRecord;

/* Process request of kind 1. planes, alpha and coverage are the engine's
 * own blocks (opaque here); the C view follows: every sample of the 64 x 64
 * block, changed in place. */
typedef struct VQBlockRequest {
    int32_t version;
    int32_t pad;
    void* engine;
    int32_t result; /* merge kind, preset 1 */
    int32_t x, y;
    int32_t pad2;
    void* planes;
    void* alpha;
    void* coverage;
    int32_t channelCount;
    int32_t pad3;
    uint16_t* channels[VQ_PLUGIN_MAX_CHANNELS];
    uint16_t* alphaSamples;
    uint16_t* coverageSamples;
} VQBlockRequest;

/* Process request of kind 2. A full block is 64 x 64, a uniform one 2 x 1. */
typedef struct VQPixelRequest {
    int32_t version;
    int32_t pad;
    void* engine;
    int32_t result;
    int32_t width, height;
    int32_t x, y;
    int32_t bytesPerPlane;
    int32_t channelCount;
    int32_t pad2;
    uint16_t** channels;
    uint16_t* alpha;
    uint16_t* selection;
} VQPixelRequest;

/* Process request of kinds 3 and 4 (one band row, or the whole area). */
typedef struct VQBandRequest {
    int32_t version;
    int32_t pad;
    void* engine;
    uint8_t zero;
    uint8_t pad17[3];
    VQPluginRect area;
    int32_t stride;
    int32_t width;
    int32_t x, y;
    int32_t channelCount;
    int32_t pad60;
    uint16_t* mask;
    uint16_t** input;
    uint16_t* inputAlpha;
    uint16_t** output;
    uint16_t* outputAlpha;
    uint8_t* columnFlags;
    uint8_t* uniformInfo;
    int32_t passIndex;
    int32_t pad124;
} VQBandRequest;

/* Kind 5 (kernel) entries get no Process: they hand their kernel over with
 * SetKernel from Selected on. The bands of a run are laid out for the
 * kernel given by the end of PrepareRun; BeginRun may change it within
 * that reach only (a larger one is refused, and without any kernel the
 * run writes nothing). */

/* Process request of kind 6; pixels go through the host services. */
typedef struct VQWholeRequest {
    int32_t version;
    int32_t pad;
    void* engine;
    int32_t one;
    VQPluginRect area;
} VQWholeRequest;

/* The 70 host services, in their fixed order. Those that act on the image
 * act on the run's engine and layer during PrepareRun, BeginRun, Process
 * and EndRun, on the dialog's engine and its layer during ShowDialog, and
 * on nothing during other selectors. The pixel services (MaskAt ...
 * WriteDestRows) serve whole-image runs (kind 6) and the Mark services
 * whole-area band runs (kind 4), while a call of the run is in progress.
 * An undo group or progress range an entry opens and leaves open is closed
 * when the entry returns. Buffers passed with a count hold that many
 * samples; SourcePixel and DestPixel values hold channelCount samples,
 * the 2 x 2 reads 4 per channel, the row services one row per channel. */
typedef struct VQPluginServices {
    void* (*Alloc)(int64_t size);
    void (*Free)(void* block);
    int32_t (*ProgressBegin)(PluginHostRecord* host, int32_t total);
    int32_t (*ProgressStep)(PluginHostRecord* host, int32_t n); /* non-zero: stop */
    int32_t (*ProgressEnd)(PluginHostRecord* host);
    void (*MarkAllDone)(PluginHostRecord* host, int32_t flag);
    void (*MarkPixelDone)(PluginHostRecord* host, int32_t x, int32_t y, int32_t flag);
    void (*MarkRectDone)(PluginHostRecord* host, const VQPluginRect* rect, int32_t flag);
    int32_t (*SetKernel)(PluginHostRecord* host, int32_t up, int32_t down, int32_t left, int32_t right, int32_t value,
                         const int16_t* weights, int32_t divisorMode, int32_t divisor);
    /* bins: 256 counters, and with perChannel 256 more per channel of the
     * colour mode asked (0: the target's), at most VQ_PLUGIN_MAX_CHANNELS;
     * the two counts (either may be null) as the engine gives them. */
    int32_t (*Histogram)(PluginHostRecord* host, uint32_t* bins, int32_t* histogramCount, int32_t* sampleCount,
                         int32_t perChannel, int32_t showProgress, int32_t colorCode);
    uint16_t* (*ReadRegionPicture)(PluginHostRecord* host, int32_t width, int32_t height, int32_t flag);
    /* A run request to the host's filter command (0 stop and revert, 1 run,
     * 256 leave, 257 finish), for the entry's dialog. Made from inside a run
     * (Process on the worker thread) it is refused: nothing changes and the
     * call returns at once. */
    void (*HostRequest)(PluginHostRecord* host, int32_t code);
    int32_t (*IsShiftDown)(PluginHostRecord* host);
    int32_t (*IsCtrlDown)(PluginHostRecord* host);
    VQPluginColor* (*CopyForegroundColor)(PluginHostRecord* host);
    VQPluginColor* (*CopyForegroundColorB)(PluginHostRecord* host);
    void (*CaptureMouse)(PluginHostRecord* host);
    void (*ReleaseMouse)(PluginHostRecord* host);
    /* Asks for the rectangle to be redrawn. During a run the host gathers
     * these and draws them on its user-interface thread at the run's next
     * progress step or at its end; nothing is drawn from the run's thread. */
    void (*InvalidateRect)(PluginHostRecord* host, const VQPluginRect* rect);
    VQPluginPlane* (*NewPlane)(int32_t width, int32_t height, uint32_t uniform);
    void (*DeletePlane)(VQPluginPlane* plane);
    void (*ResetPlane)(VQPluginPlane* plane, int32_t width, int32_t height);
    void (*GetPlaneSize)(const VQPluginPlane* plane, int32_t* width, int32_t* height);
    uint16_t* (*PlaneSamples)(VQPluginPlane* plane);
    void (*ReadLayerPlane)(PluginHostRecord* host, int32_t x, int32_t y, int32_t index, VQPluginPlane* plane);
    void (*WriteLayerPlane)(PluginHostRecord* host, int32_t x, int32_t y, int32_t index, const VQPluginPlane* plane,
                            int32_t redraw);
    void (*WriteLayerPlanes)(PluginHostRecord* host, int32_t x, int32_t y, VQPluginPlane* const* planes,
                             const VQPluginPlane* maskPlane, int32_t useSelection, int32_t modeFlag, int32_t redraw);
    void (*ReadCompositeRGB)(PluginHostRecord* host, int32_t x, int32_t y, VQPluginPlane* red, VQPluginPlane* green,
                             VQPluginPlane* blue, VQPluginPlane* alpha);
    void (*WriteRGB)(PluginHostRecord* host, int32_t x, int32_t y, const VQPluginPlane* red,
                     const VQPluginPlane* green, const VQPluginPlane* blue, const VQPluginPlane* alpha,
                     int32_t useSelection, int32_t modeFlag, int32_t redraw);
    VQPluginColor* (*NewColor)(int32_t white, int32_t colorCode);
    void (*DeleteColor)(VQPluginColor* color);
    int32_t (*ColorCode)(const VQPluginColor* color);
    uint16_t* (*ColorComponents)(VQPluginColor* color);
    uint16_t* (*SetColorComponents)(VQPluginColor* color, const uint16_t* values);
    void (*CopyRGB)(const VQPluginColor* from, VQPluginColor* to);
    void (*ClearGuideRow)(PluginHostRecord* host, int32_t row);
    void (*GuideLine)(PluginHostRecord* host, float x0, float y0, float x1, float y1, int32_t tag, int32_t row);
    void (*GuideRect)(PluginHostRecord* host, const VQPluginRectF* rect, int32_t ignored, int32_t tag, int32_t row);
    void (*GuideOval)(PluginHostRecord* host, const VQPluginRectF* rect, int32_t ignored, int32_t tag, int32_t row);
    void (*GuideRectAt)(PluginHostRecord* host, const VQPluginRectF* rect, float offsetX, float offsetY,
                        int32_t value, int32_t tag, int32_t row);
    void (*GuideOvalAt)(PluginHostRecord* host, const VQPluginRectF* rect, float offsetX, float offsetY,
                        int32_t value, int32_t tag, int32_t row);
    void (*GuidePolygon)(PluginHostRecord* host, int32_t count, const float* points, int32_t flag, int32_t tag,
                         int32_t row);
    int32_t (*ResetInfo)(PluginHostRecord* host);
    void (*PostSizeInfo)(PluginHostRecord* host, float x, float y);
    void (*PostColorInfo)(PluginHostRecord* host, float x, float y);
    int32_t (*PostValueInfo)(PluginHostRecord* host, int32_t kind, float value);
    int32_t (*PostPairInfo)(PluginHostRecord* host, int32_t kind, float a, float b);
    void (*BeginUndo)(PluginHostRecord* host, const uint8_t* flags);
    void (*EndUndo)(PluginHostRecord* host);
    uint16_t (*MaskAt)(PluginHostRecord* host, int32_t x, int32_t y);
    void (*Mask2x2)(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* out4);
    void (*MaskRow)(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, uint16_t* buffer);
    uint16_t (*SourceAlphaAt)(PluginHostRecord* host, int32_t x, int32_t y, int32_t withMask);
    void (*SourceAlpha2x2)(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* out4, int32_t withMask);
    void (*SourceAlphaRow)(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, uint16_t* buffer,
                           int32_t withMask);
    int32_t (*SourcePixel)(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* values);
    int32_t (*SourcePixel2x2)(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* out);
    int32_t (*SourceRows)(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, uint16_t* const* rows);
    uint16_t (*DestAlphaAt)(PluginHostRecord* host, int32_t x, int32_t y);
    void (*DestAlpha2x2)(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* out4);
    void (*DestAlphaRow)(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, uint16_t* buffer);
    int32_t (*DestPixel)(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* values);
    int32_t (*DestPixel2x2)(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* out);
    int32_t (*DestRows)(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, uint16_t* const* rows);
    void (*WriteDestAlpha)(PluginHostRecord* host, int32_t x, int32_t y, uint16_t value);
    void (*WriteDestAlphaRow)(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, const uint16_t* values);
    void (*WriteDestPixel)(PluginHostRecord* host, int32_t x, int32_t y, const uint16_t* values);
    void (*WriteDestRows)(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, const uint16_t* const* rows);
    int32_t (*GetWorkArea)(PluginHostRecord* host, VQPluginRect* out);
    int32_t (*SetProgressCaption)(PluginHostRecord* host, const char* text);
} VQPluginServices;

#define VQ_PLUGIN_HOST_TAIL_BYTES 4096

struct PluginHostRecord {
    int32_t version;         /* 256 */
    int32_t tailBytes;       /* 4096 */
    int32_t mode;            /* 1, filter */
    int32_t pad12;
    void* engine;            /* the tool engine of the run, or a dialog's value */
    void* filter;            /* the filter owning the record */
    int32_t zero20;
    int32_t cpuFeatures;     /* bit 0 MMX-class, bit 1 SSE-class code in use */
    uint8_t zero28[32];
    int32_t rootWidth;
    int32_t rootHeight;
    float rootScale;
    int32_t colorCode;       /* 2 N-bit, 4 RGB, 8 CMYK, 16 multi-plane, else 0 */
    int32_t channelCount;
    VQPluginRect rect;       /* the run's pixel rectangle (kinds 1-5) */
    uint8_t hasMask;
    uint8_t maskLocked;
    uint8_t hasCompanion;
    uint8_t companionLocked;
    intptr_t* ownerWindow;   /* the application's opaque window value */
    /* The program's paths, as the file system names them (not CP932), of
     * any length: */
    const char* programPath; /* the program file; empty when unknown */
    const char* programFolder; /* with a trailing '/'; null when unknown */
    const char* envFolder;   /* the folder followed by "Env/"; or empty */
    VQPluginServices services;
    uint8_t tail[VQ_PLUGIN_HOST_TAIL_BYTES];
};

/* The exports a module provides. */
#define VQ_PLUGIN_ABI_VERSION_SYMBOL "VQPluginAbiVersion"
#define VQ_PLUGIN_ENTRY_PREFIX "EntryPoint"

#ifdef __cplusplus
}
#endif

/* Offsets of this edition, pinned. */
#ifdef __cplusplus
#define VQ_PLUGIN_PIN(record, field, at) static_assert(offsetof(record, field) == (at), #record "." #field)
#define VQ_PLUGIN_SIZE(record, bytes) static_assert(sizeof(record) == (bytes), #record " size")
#else
#define VQ_PLUGIN_PIN(record, field, at) _Static_assert(offsetof(record, field) == (at), #record "." #field)
#define VQ_PLUGIN_SIZE(record, bytes) _Static_assert(sizeof(record) == (bytes), #record " size")
#endif

VQ_PLUGIN_SIZE(void*, 8);
VQ_PLUGIN_SIZE(VQPluginRect, 20);
VQ_PLUGIN_SIZE(VQPluginRectF, 20);
VQ_PLUGIN_PIN(VQPluginColor, mode, 8);
VQ_PLUGIN_PIN(VQPluginColor, gray, 12);
VQ_PLUGIN_PIN(VQPluginColor, cmyk, 14);
VQ_PLUGIN_PIN(VQPluginColor, name1, 24);
VQ_PLUGIN_PIN(VQPluginColor, name2, 32);
VQ_PLUGIN_SIZE(VQPluginColor, 40);
VQ_PLUGIN_PIN(VQPluginPlane, uniform, 8);
VQ_PLUGIN_PIN(VQPluginPlane, width, 12);
VQ_PLUGIN_PIN(VQPluginPlane, height, 16);
VQ_PLUGIN_PIN(VQPluginPlane, flag, 20);
VQ_PLUGIN_SIZE(VQPluginPlane, 24);

VQ_PLUGIN_PIN(PluginEntryDesc, entry, 8);
VQ_PLUGIN_PIN(PluginEntryDesc, type, 16);
VQ_PLUGIN_PIN(PluginEntryDesc, kind, 20);
VQ_PLUGIN_PIN(PluginEntryDesc, flag16, 24);
VQ_PLUGIN_PIN(PluginEntryDesc, needsTransparentLayer, 27);
VQ_PLUGIN_PIN(PluginEntryDesc, supportedModes, 28);
VQ_PLUGIN_PIN(PluginEntryDesc, workingColorCode, 32);
VQ_PLUGIN_PIN(PluginEntryDesc, progressOn, 36);
VQ_PLUGIN_PIN(PluginEntryDesc, value32, 40);
VQ_PLUGIN_PIN(PluginEntryDesc, compatCode, 48);
VQ_PLUGIN_PIN(PluginEntryDesc, describeStatus, 56);
VQ_PLUGIN_PIN(PluginEntryDesc, messageBuffer, 64);
VQ_PLUGIN_PIN(PluginEntryDesc, name, 72);
VQ_PLUGIN_PIN(PluginEntryDesc, menuText, 80);
VQ_PLUGIN_PIN(PluginEntryDesc, secondText, 88);
VQ_PLUGIN_PIN(PluginEntryDesc, thirdText, 96);
VQ_PLUGIN_PIN(PluginEntryDesc, value64, 104);
VQ_PLUGIN_PIN(PluginEntryDesc, bytes76, 116);
VQ_PLUGIN_PIN(PluginEntryDesc, value88, 128);
VQ_PLUGIN_SIZE(PluginEntryDesc, 136);

VQ_PLUGIN_PIN(FilterRecord, kind, 4);
VQ_PLUGIN_PIN(FilterRecord, version, 8);
VQ_PLUGIN_PIN(FilterRecord, reserved44, 44);
VQ_PLUGIN_PIN(FilterRecord, host, 48);
VQ_PLUGIN_PIN(FilterRecord, desc, 56);
VQ_PLUGIN_PIN(FilterRecord, run, 64);
VQ_PLUGIN_PIN(FilterRecord, request, 80);
VQ_PLUGIN_PIN(FilterRecord, paramBlob, 88);
VQ_PLUGIN_PIN(FilterRecord, paramSize, 96);
VQ_PLUGIN_SIZE(FilterRecord, 104);

VQ_PLUGIN_PIN(PluginRunRecord, uniformShortcut, 4);
VQ_PLUGIN_PIN(PluginRunRecord, passCount, 8);
VQ_PLUGIN_PIN(PluginRunRecord, colorsProvided, 12);
VQ_PLUGIN_PIN(PluginRunRecord, fillColor, 16);
VQ_PLUGIN_PIN(PluginRunRecord, unused20, 24);
VQ_PLUGIN_PIN(PluginRunRecord, top, 28);
VQ_PLUGIN_PIN(PluginRunRecord, rowStep, 44);
VQ_PLUGIN_PIN(PluginRunRecord, mergeKind, 48);
VQ_PLUGIN_PIN(PluginRunRecord, stepX, 52);
VQ_PLUGIN_PIN(PluginRunRecord, orientation, 68);
VQ_PLUGIN_PIN(PluginRunRecord, reservedByte, 72);
VQ_PLUGIN_PIN(PluginRunRecord, wantsUniformInfo, 73);
VQ_PLUGIN_PIN(PluginRunRecord, preMaskMode, 76);
VQ_PLUGIN_PIN(PluginRunRecord, preMaskInvert, 80);
VQ_PLUGIN_PIN(PluginRunRecord, keyColor, 88);
VQ_PLUGIN_PIN(PluginRunRecord, preMaskTolerance, 96);
VQ_PLUGIN_PIN(PluginRunRecord, kernelStepX, 100);
VQ_PLUGIN_PIN(PluginRunRecord, expansionMode, 108);
VQ_PLUGIN_PIN(PluginRunRecord, sharpen, 112);
VQ_PLUGIN_PIN(PluginRunRecord, invert, 113);
VQ_PLUGIN_PIN(PluginRunRecord, explicitOffsets, 114);
VQ_PLUGIN_PIN(PluginRunRecord, offsets, 120);
VQ_PLUGIN_PIN(PluginRunRecord, offsetCount, 128);
VQ_PLUGIN_PIN(PluginRunRecord, rect, 148);
VQ_PLUGIN_SIZE(PluginRunRecord, 168);

VQ_PLUGIN_PIN(VQBlockRequest, engine, 8);
VQ_PLUGIN_PIN(VQBlockRequest, result, 16);
VQ_PLUGIN_PIN(VQBlockRequest, x, 20);
VQ_PLUGIN_PIN(VQBlockRequest, planes, 32);
VQ_PLUGIN_PIN(VQBlockRequest, coverage, 48);
VQ_PLUGIN_PIN(VQBlockRequest, channelCount, 56);
VQ_PLUGIN_PIN(VQBlockRequest, channels, 64);
VQ_PLUGIN_PIN(VQBlockRequest, alphaSamples, 96);
VQ_PLUGIN_SIZE(VQBlockRequest, 112);

VQ_PLUGIN_PIN(VQPixelRequest, result, 16);
VQ_PLUGIN_PIN(VQPixelRequest, width, 20);
VQ_PLUGIN_PIN(VQPixelRequest, x, 28);
VQ_PLUGIN_PIN(VQPixelRequest, bytesPerPlane, 36);
VQ_PLUGIN_PIN(VQPixelRequest, channelCount, 40);
VQ_PLUGIN_PIN(VQPixelRequest, channels, 48);
VQ_PLUGIN_PIN(VQPixelRequest, selection, 64);
VQ_PLUGIN_SIZE(VQPixelRequest, 72);

VQ_PLUGIN_PIN(VQBandRequest, zero, 16);
VQ_PLUGIN_PIN(VQBandRequest, area, 20);
VQ_PLUGIN_PIN(VQBandRequest, stride, 40);
VQ_PLUGIN_PIN(VQBandRequest, x, 48);
VQ_PLUGIN_PIN(VQBandRequest, channelCount, 56);
VQ_PLUGIN_PIN(VQBandRequest, mask, 64);
VQ_PLUGIN_PIN(VQBandRequest, input, 72);
VQ_PLUGIN_PIN(VQBandRequest, output, 88);
VQ_PLUGIN_PIN(VQBandRequest, uniformInfo, 112);
VQ_PLUGIN_PIN(VQBandRequest, passIndex, 120);
VQ_PLUGIN_SIZE(VQBandRequest, 128);

VQ_PLUGIN_PIN(VQWholeRequest, one, 16);
VQ_PLUGIN_PIN(VQWholeRequest, area, 20);
VQ_PLUGIN_SIZE(VQWholeRequest, 40);

VQ_PLUGIN_SIZE(VQPluginServices, 70 * 8);
VQ_PLUGIN_PIN(VQPluginServices, Histogram, 9 * 8);
VQ_PLUGIN_PIN(VQPluginServices, NewPlane, 19 * 8);
VQ_PLUGIN_PIN(VQPluginServices, NewColor, 29 * 8);
VQ_PLUGIN_PIN(VQPluginServices, ClearGuideRow, 35 * 8);
VQ_PLUGIN_PIN(VQPluginServices, ResetInfo, 42 * 8);
VQ_PLUGIN_PIN(VQPluginServices, MaskAt, 49 * 8);
VQ_PLUGIN_PIN(VQPluginServices, WriteDestRows, 67 * 8);
VQ_PLUGIN_PIN(VQPluginServices, SetProgressCaption, 69 * 8);

VQ_PLUGIN_PIN(PluginHostRecord, engine, 16);
VQ_PLUGIN_PIN(PluginHostRecord, filter, 24);
VQ_PLUGIN_PIN(PluginHostRecord, zero20, 32);
VQ_PLUGIN_PIN(PluginHostRecord, cpuFeatures, 36);
VQ_PLUGIN_PIN(PluginHostRecord, rootWidth, 72);
VQ_PLUGIN_PIN(PluginHostRecord, rootScale, 80);
VQ_PLUGIN_PIN(PluginHostRecord, colorCode, 84);
VQ_PLUGIN_PIN(PluginHostRecord, channelCount, 88);
VQ_PLUGIN_PIN(PluginHostRecord, rect, 92);
VQ_PLUGIN_PIN(PluginHostRecord, hasMask, 112);
VQ_PLUGIN_PIN(PluginHostRecord, companionLocked, 115);
VQ_PLUGIN_PIN(PluginHostRecord, ownerWindow, 120);
VQ_PLUGIN_PIN(PluginHostRecord, programPath, 128);
VQ_PLUGIN_PIN(PluginHostRecord, envFolder, 144);
VQ_PLUGIN_PIN(PluginHostRecord, services, 152);
VQ_PLUGIN_SIZE(PluginHostRecord, 152 + 70 * 8 + 4096);

#undef VQ_PLUGIN_PIN
#undef VQ_PLUGIN_SIZE

#endif /* VQ_PLUGIN_ABI_H */
