/* The global declarations of the ESP32 Arduino core's Arduino.h
   (espressif/arduino-esp32 3.x, cores/esp32/Arduino.h), declared as it
   declares them, for a sketch's unit of C++ to include: the core cannot be
   installed here. The declarations of the esp32-hal headers it includes
   are not here. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

typedef bool boolean;
typedef uint8_t byte;
typedef unsigned int word;

void setup(void);
void loop(void);
long random(long);
long random(long, long);
void randomSeed(unsigned long);
void useRealRandomGenerator(bool useRandomHW);
long map(long, long, long, long, long);

extern "C" {
void init(void);
void initVariant(void);
void initArduino(void);
unsigned long pulseIn(uint8_t pin, uint8_t state, unsigned long timeout);
unsigned long pulseInLong(uint8_t pin, uint8_t state, unsigned long timeout);
uint8_t shiftIn(uint8_t dataPin, uint8_t clockPin, uint8_t bitOrder);
void shiftOut(uint8_t dataPin, uint8_t clockPin, uint8_t bitOrder, uint8_t val);
}

#include <algorithm>
#include <cmath>

using std::abs;
using std::isinf;
using std::isnan;
using std::max;
using std::min;
using std::round;

uint16_t makeWord(uint16_t w);
uint16_t makeWord(uint8_t h, uint8_t l);

#define word(...) makeWord(__VA_ARGS__)

size_t getArduinoLoopTaskStackSize(void);
bool esp_psram_extram_test(void);

extern "C" bool getLocalTime(struct tm *info, uint32_t ms = 5000);
extern "C" void configTime(long gmtOffset_sec, int daylightOffset_sec, const char *server1,
                           const char *server2 = nullptr, const char *server3 = nullptr);
extern "C" void configTzTime(const char *tz, const char *server1, const char *server2 = nullptr,
                             const char *server3 = nullptr);

void setToneChannel(uint8_t channel = 0);
void tone(uint8_t _pin, unsigned int frequency, unsigned long duration = 0);
void noTone(uint8_t _pin);
