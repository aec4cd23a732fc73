// The display libraries as a header meets them, in stubs: their types
// and layouts as their published headers declare them (TFT_eSPI 2.5's
// TFT_eSPI.h, Adafruit GFX 1.11's Adafruit_GFX.h, LVGL 8.3's lv_img_buf.h
// and lv_color.h, LVGL 9's lv_image_dsc.h and lv_color.h, ESP-IDF 5's
// esp_lcd_panel_ops.h), and their drawing calls doing what their
// documentation says they do with the pixels: what reaches the panel.
// A program includes the page's header and draws its first array (every
// frame, one after another), printing what the panel gets: the bytes on
// the wire for the libraries that send bytes (TFT_eSPI, Adafruit GFX,
// esp_lcd), and for LVGL each pixel's 16-bit colour as its lv_color_t's
// fields hold it, four hex digits a pixel.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

// The bytes sent to the panel, in hex.
const panel = `#include <stdio.h>
static void panel_byte(unsigned value)
{
    printf("%02x", value & 255);
}
`;

const tft_espi = `#include <stdint.h>
#include <string.h>
${panel}
#define pgm_read_word(addr) (*(const uint16_t *)(addr))
// pushImage() of const data: with setSwapBytes(true) each value is sent
// high byte first; without, its bytes go as they lie in memory.
class TFT_eSPI {
  public:
    void setSwapBytes(bool swap) { swap_bytes = swap; }
    bool getSwapBytes(void) { return swap_bytes; }
    void pushImage(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t *data)
    {
        (void)x;
        (void)y;
        for (int32_t i = 0; i < w * h; i++) {
            uint16_t value = pgm_read_word(data + i);
            unsigned char lying[2];
            memcpy(lying, data + i, 2);
            if (swap_bytes) {
                panel_byte(value >> 8);
                panel_byte(value);
            } else {
                panel_byte(lying[0]);
                panel_byte(lying[1]);
            }
        }
    }

  private:
    bool swap_bytes = false;
};
`;

const adafruit_gfx = `#include <stdint.h>
#ifdef __AVR__
#include <avr/pgmspace.h>
#else
#define pgm_read_word(addr) (*(const uint16_t *)(addr))
#endif
${panel}
// drawRGBBitmap() of a bitmap in flash: each value read with
// pgm_read_word() and written as a pixel, which an SPI panel's driver
// sends high byte first.
class Adafruit_GFX {
  public:
    void drawRGBBitmap(int16_t x, int16_t y, const uint16_t bitmap[], int16_t w, int16_t h)
    {
        for (int16_t j = 0; j < h; j++, y++)
            for (int16_t i = 0; i < w; i++)
                writePixel(x + i, y, pgm_read_word(&bitmap[j * w + i]));
    }
    void writePixel(int16_t x, int16_t y, uint16_t color)
    {
        (void)x;
        (void)y;
        panel_byte(color >> 8);
        panel_byte(color);
    }
};
`;

const esp_lcd = `#include <stdint.h>
${panel}
typedef int esp_err_t;
#define ESP_OK 0
typedef struct esp_lcd_panel_t esp_lcd_panel_t;
typedef struct esp_lcd_panel_t *esp_lcd_panel_handle_t;
// The window from x_start, y_start to x_end, y_end (not included), its
// pixels' bytes sent as they lie: 16 bits a pixel.
static esp_err_t esp_lcd_panel_draw_bitmap(esp_lcd_panel_handle_t panel, int x_start, int y_start, int x_end,
                                           int y_end, const void *color_data)
{
    (void)panel;
    const unsigned char *bytes = (const unsigned char *)color_data;
    for (long i = 0; i < 2L * (x_end - x_start) * (y_end - y_start); i++)
        panel_byte(bytes[i]);
    return ESP_OK;
}
`;

// LVGL 8.3: lv_conf.h's settings as the build gives them (-D), the image
// header's bit fields, the descriptor, and lv_color16_t, whose fields
// LV_COLOR_16_SWAP lays out so that its bytes are high byte first.
const lvgl8 = `#ifndef LVGL_H
#define LVGL_H
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#define LVGL_VERSION_MAJOR 8
#define LVGL_VERSION_MINOR 3
#ifndef LV_COLOR_DEPTH
#define LV_COLOR_DEPTH 16
#endif
#ifndef LV_COLOR_16_SWAP
#define LV_COLOR_16_SWAP 0
#endif
enum {
    LV_IMG_CF_UNKNOWN = 0,
    LV_IMG_CF_RAW,
    LV_IMG_CF_RAW_ALPHA,
    LV_IMG_CF_RAW_CHROMA_KEYED,
    LV_IMG_CF_TRUE_COLOR,
    LV_IMG_CF_TRUE_COLOR_ALPHA,
    LV_IMG_CF_TRUE_COLOR_CHROMA_KEYED,
};
typedef struct {
    uint32_t cf : 5;
    uint32_t always_zero : 3;
    uint32_t reserved : 2;
    uint32_t w : 11;
    uint32_t h : 11;
} lv_img_header_t;
typedef struct {
    lv_img_header_t header;
    uint32_t data_size;
    const uint8_t *data;
} lv_img_dsc_t;
typedef union {
    struct {
#if LV_COLOR_16_SWAP == 0
        uint16_t blue : 5;
        uint16_t green : 6;
        uint16_t red : 5;
#else
        uint16_t green_h : 3;
        uint16_t red : 5;
        uint16_t blue : 5;
        uint16_t green_l : 3;
#endif
    } ch;
    uint16_t full;
} lv_color16_t;
typedef lv_color16_t lv_color_t;
// A true colour image's pixels: an lv_color_t each, row after row.
static int lv_img_draw(const lv_img_dsc_t *dsc)
{
    if (dsc->header.cf != LV_IMG_CF_TRUE_COLOR || dsc->header.always_zero != 0 ||
        dsc->data_size != sizeof(lv_color_t) * dsc->header.w * dsc->header.h)
        return 1;
    for (uint32_t i = 0; i < (uint32_t)dsc->header.w * dsc->header.h; i++) {
        lv_color_t c;
        memcpy(&c, dsc->data + i * sizeof c, sizeof c);
#if LV_COLOR_16_SWAP == 0
        unsigned green = c.ch.green;
#else
        unsigned green = (c.ch.green_h << 3) | c.ch.green_l;
#endif
        printf("%04x", (unsigned)(c.ch.red << 11 | green << 5 | c.ch.blue));
    }
    return 0;
}
#endif
`;

// LVGL 9: the image header's bit fields and magic, the descriptor (9.2's,
// with the reserved pointer 9.0 lacks), RGB565 as lv_color16_t (low byte
// first in a little-endian board's memory), a row each stride bytes.
const lvgl9 = `#ifndef LVGL_H
#define LVGL_H
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#define LVGL_VERSION_MAJOR 9
#ifndef LVGL_VERSION_MINOR
#define LVGL_VERSION_MINOR 2
#endif
#define LV_IMAGE_HEADER_MAGIC (0x19)
typedef enum {
    LV_COLOR_FORMAT_UNKNOWN = 0,
    LV_COLOR_FORMAT_RGB565 = 0x12,
} lv_color_format_t;
typedef struct {
    uint32_t magic : 8;
    uint32_t cf : 8;
    uint32_t flags : 16;
    uint32_t w : 16;
    uint32_t h : 16;
    uint32_t stride : 16;
    uint32_t reserved_2 : 16;
} lv_image_header_t;
typedef struct {
    lv_image_header_t header;
    uint32_t data_size;
    const uint8_t *data;
#if LVGL_VERSION_MINOR >= 2
    const void *reserved;
#endif
} lv_image_dsc_t;
typedef struct {
    uint16_t blue : 5;
    uint16_t green : 6;
    uint16_t red : 5;
} lv_color16_t;
static int lv_image_draw(const lv_image_dsc_t *dsc)
{
    if (dsc->header.magic != LV_IMAGE_HEADER_MAGIC || dsc->header.cf != LV_COLOR_FORMAT_RGB565 ||
        dsc->header.stride < 2 * dsc->header.w || dsc->data_size < (uint32_t)dsc->header.stride * dsc->header.h)
        return 1;
    for (uint32_t y = 0; y < dsc->header.h; y++) {
        for (uint32_t x = 0; x < dsc->header.w; x++) {
            lv_color16_t c;
            memcpy(&c, dsc->data + y * dsc->header.stride + 2 * x, 2);
            printf("%04x", (unsigned)(c.red << 11 | c.green << 5 | c.blue));
        }
    }
    return 0;
}
#endif
`;

// What draws the header's first array, name, with each library.
function drawing(library, name, form, low_first, frames) {
    const big = name.toUpperCase();
    const all = frames > 1 ? `${big}_FRAMES * ` : "";
    if (library === "tft_espi") {
        const swap = form === "words" && !low_first;
        return `TFT_eSPI tft;\n    tft.setSwapBytes(${swap});\n    tft.pushImage(0, 0, ${big}_WIDTH, ${all}${big}_HEIGHT, ${name});\n    return 0;`;
    }
    if (library === "adafruit_gfx")
        return `Adafruit_GFX tft;\n    tft.drawRGBBitmap(0, 0, ${name}, ${big}_WIDTH, ${all}${big}_HEIGHT);\n    return 0;`;
    if (library === "esp_lcd")
        return `return esp_lcd_panel_draw_bitmap((esp_lcd_panel_handle_t)0, 0, 0, ${big}_WIDTH, ${all}${big}_HEIGHT, ${name});`;
    if (library === "lvgl8") return `return lv_img_draw(&${name});`;
    return `return lv_image_draw(&${name});`;
}

export const languages = {
    tft_espi: ["c++"],
    adafruit_gfx: ["c++"],
    esp_lcd: ["c", "c++"],
    lvgl8: ["c", "c++"],
    lvgl9: ["c", "c++"],
};

// Writes the stub of library and a unit that includes header_file and
// draws name with it into dir; returns the unit's file name. LVGL's stub
// is dir/lvgl/lvgl.h, found by the header's "lvgl/lvgl.h" (or with
// LV_LVGL_H_INCLUDE_SIMPLE defined, -Idir/lvgl finds "lvgl.h").
export function unit_of(dir, library, header_file, { name, form, low_first, frames = 1 }, stub = library) {
    mkdirSync(path.join(dir, "lvgl"), { recursive: true });
    const stubs = { tft_espi, adafruit_gfx, esp_lcd, lvgl8, lvgl9 };
    const lvgl = stub.startsWith("lvgl");
    if (lvgl) writeFileSync(path.join(dir, "lvgl", "lvgl.h"), stubs[stub]);
    const unit = `${lvgl ? "" : stubs[stub]}#include "${header_file}"
int main(void)
{
    ${drawing(library, name, form, low_first, frames)}
}
`;
    const file = `draw_${library}.c`;
    writeFileSync(path.join(dir, file), unit);
    return file;
}

// Compiles a unit as strictly as firmware builds do; returns the
// program's path. extra: more flags (-D, -I).
// LVGL 9.2's descriptor ends in a pointer the header leaves zero, as 9.0
// has none: g++'s -Wextra warns of that.
export function build(dir, file, language, extra = []) {
    const compiler = language === "c" ? "gcc" : "g++";
    const standard = language === "c" ? "-std=c11" : "-std=c++20";
    const program = path.join(dir, `${file}.${language}.out`);
    execFileSync(
        compiler,
        [
            "-x",
            language,
            standard,
            "-Wall",
            "-Wextra",
            "-Werror",
            ...(file.includes("lvgl9") && language === "c++" ? ["-Wno-missing-field-initializers"] : []),
            `-I${dir}`,
            ...extra,
            file,
            "-o",
            program,
        ],
        { cwd: dir, stdio: ["ignore", "ignore", "pipe"] }
    );
    return program;
}

// What the panel gets when the program runs: the hex it prints.
export function drawn(program) {
    return execFileSync(program, { maxBuffer: 1 << 28 }).toString();
}

// What the panel should get from pixels packed as the kernel writes them
// (RGB565 high byte first), in the order's channel order: for the
// libraries that send bytes, the order's bytes (the page's saved file);
// for LVGL, each pixel's value.
export function expected(library, panel_bytes, order_of) {
    if (!library.startsWith("lvgl")) return Buffer.from(panel_bytes).toString("hex");
    let out = "";
    for (let p = 0; p < panel_bytes.length; p += 2) {
        const value = order_of.low_first
            ? panel_bytes[p] | (panel_bytes[p + 1] << 8)
            : (panel_bytes[p] << 8) | panel_bytes[p + 1];
        out += value.toString(16).padStart(4, "0");
    }
    return out;
}
