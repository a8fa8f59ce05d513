/* The tone plug-in: a negative and a posterize filter that work pixel by
 * pixel, and a darken filter that works on whole blocks. Posterize keeps
 * its number of levels in a parameter blob; its dialog needs no window: a
 * caller's value of 2 to 256 chooses the number of levels, no value (0)
 * keeps the levels it holds (4 at first, or those of the blob the host gave
 * back), and any other value is refused. */
#include <string.h>

#include "engine/filters/plugin_abi.h"
#include "plugins/tone/tone_texts.h"

#define EXPORT __attribute__((visibility("default")))

#define POSTERIZE_MAGIC 0x5A505156u /* "VQPZ" */

typedef struct PosterizeBlob {
    uint32_t magic;
    int32_t levels;
} PosterizeBlob;

static int32_t g_levels = 4;

EXPORT int32_t VQPluginAbiVersion(void) { return VQ_PLUGIN_ABI_VERSION; }

static void Describe(FilterRecord* record, int32_t kind, const char* name, const char* menu) {
    PluginEntryDesc* d = record->desc;
    d->kind = kind;
    d->name = name;
    d->menuText = menu;
    d->supportedModes = (1 << 1) | (1 << 2) | (1 << 3);
}

static uint16_t Posterize(uint16_t s, int32_t levels) {
    const uint32_t steps = (uint32_t)(levels - 1);
    const uint32_t q = ((uint32_t)s * steps + 32767u) / 65535u;
    return (uint16_t)(q * 65535u / steps);
}

/* Runs a kernel over every sample of the pixel request. */
static void EachSample(VQPixelRequest* r, int32_t posterize) {
    const int32_t n = r->width * r->height;
    for (int32_t c = 0; c < r->channelCount && c < VQ_PLUGIN_MAX_CHANNELS; ++c) {
        uint16_t* s = r->channels[c];
        for (int32_t i = 0; i < n; ++i) s[i] = posterize ? Posterize(s[i], g_levels) : (uint16_t)(0xFFFF - s[i]);
    }
    r->result = 2; /* colour under the selection */
}

static int32_t Common(int32_t selector, int32_t* status) {
    switch (selector) {
    case VQ_SEL_PREPARE_RUN:
    case VQ_SEL_BEGIN_RUN:
    case VQ_SEL_END_RUN:
        *status = 0;
        return 1;
    default:
        return 0;
    }
}

EXPORT int32_t EntryPoint1(int32_t selector, FilterRecord* record, intptr_t data, int32_t* status) {
    (void)data;
    if (selector == VQ_SEL_DESCRIBE) {
        Describe(record, VQ_KIND_PIXEL, "Negative", VQ_TEXT_NegativeMenu);
        *status = 0;
    } else if (selector == VQ_SEL_PROCESS) {
        EachSample((VQPixelRequest*)record->request, 0);
        *status = 0;
    } else {
        Common(selector, status);
    }
    return 0;
}

EXPORT int32_t EntryPoint2(int32_t selector, FilterRecord* record, intptr_t data, int32_t* status) {
    PluginHostRecord* host = record->host;
    switch (selector) {
    case VQ_SEL_DESCRIBE:
        Describe(record, VQ_KIND_PIXEL, "Posterize", VQ_TEXT_PosterizeMenu);
        record->desc->secondText = VQ_TEXT_PosterizeDialogMenu;
        *status = 0;
        break;
    case VQ_SEL_PROCESS:
        EachSample((VQPixelRequest*)record->request, 1);
        *status = 0;
        break;
    case VQ_SEL_GET_PARAMETERS: {
        PosterizeBlob* blob = (PosterizeBlob*)host->services.Alloc(sizeof(PosterizeBlob));
        if (!blob) break;
        blob->magic = POSTERIZE_MAGIC;
        blob->levels = g_levels;
        record->paramBlob = blob;
        record->paramSize = (int32_t)sizeof(PosterizeBlob);
        break;
    }
    case VQ_SEL_SET_PARAMETERS: {
        PosterizeBlob blob;
        if (record->paramBlob && record->paramSize == (int32_t)sizeof blob) {
            memcpy(&blob, record->paramBlob, sizeof blob);
            if (blob.magic == POSTERIZE_MAGIC && blob.levels >= 2 && blob.levels <= 256) g_levels = blob.levels;
        }
        break;
    }
    case VQ_SEL_SHOW_DIALOG:
        /* The program's menu asks with no value: the levels held stand, so
         * the item always changes the picture. */
        if (data >= 2 && data <= 256) {
            g_levels = (int32_t)data;
            *status = 0;
        } else {
            *status = data == 0 ? 0 : 1;
        }
        break;
    default:
        Common(selector, status);
        break;
    }
    return 0;
}

EXPORT int32_t EntryPoint3(int32_t selector, FilterRecord* record, intptr_t data, int32_t* status) {
    (void)data;
    if (selector == VQ_SEL_DESCRIBE) {
        Describe(record, VQ_KIND_BLOCK, "Darken", VQ_TEXT_DarkenMenu);
        *status = 0;
    } else if (selector == VQ_SEL_PROCESS) {
        VQBlockRequest* r = (VQBlockRequest*)record->request;
        for (int32_t c = 0; c < r->channelCount && c < VQ_PLUGIN_MAX_CHANNELS; ++c)
            for (int32_t i = 0; i < 64 * 64; ++i) r->channels[c][i] = (uint16_t)(r->channels[c][i] / 2);
        r->result = 2;
        *status = 0;
    } else {
        Common(selector, status);
    }
    return 0;
}
