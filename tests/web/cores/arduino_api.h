/* The global declarations of ArduinoCore-API (arduino/ArduinoCore-API
   1.x, api/Common.h), the common part of the cores of the Uno R4, the
   Nano 33 and the RP2040 boards, declared as it declares them, with the
   namespace arduino its classes are in and the cores' Arduino.h brings in
   (using namespace arduino;): the cores cannot be installed here. */
#include <stdbool.h>
#include <stdint.h>

#define pHIGH ((bool)0x1)
#define pLOW ((bool)0x0)

extern "C" {

void yield(void);

typedef enum {
    LOW = 0,
    HIGH = 1,
    CHANGE = 2,
    FALLING = 3,
    RISING = 4,
} PinStatus;

typedef enum {
    INPUT = 0x0,
    OUTPUT = 0x1,
    INPUT_PULLUP = 0x2,
    INPUT_PULLDOWN = 0x3,
    OUTPUT_OPENDRAIN = 0x4,
} PinMode;

typedef enum {
    LSBFIRST = 0,
    MSBFIRST = 1,
} BitOrder;

typedef void (*voidFuncPtr)(void);
typedef void (*voidFuncPtrParam)(void *);

typedef bool boolean;
typedef uint8_t byte;
typedef uint16_t word;

void init(void);
void initVariant(void);

typedef uint8_t pin_size_t;

void pinMode(pin_size_t pinNumber, PinMode pinMode);
void digitalWrite(pin_size_t pinNumber, PinStatus status);
PinStatus digitalRead(pin_size_t pinNumber);
int digitalToggle(uint8_t pin);
int analogRead(pin_size_t pinNumber);
void analogReference(uint8_t mode);
void analogWrite(pin_size_t pinNumber, int value);

unsigned long millis(void);
unsigned long micros(void);
void delay(unsigned long);
void delayMicroseconds(unsigned int us);
unsigned long pulseIn(pin_size_t pin, uint8_t state, unsigned long timeout);
unsigned long pulseInLong(pin_size_t pin, uint8_t state, unsigned long timeout);

void shiftOut(pin_size_t dataPin, pin_size_t clockPin, BitOrder bitOrder, uint8_t val);
uint8_t shiftIn(pin_size_t dataPin, pin_size_t clockPin, BitOrder bitOrder);

void attachInterrupt(pin_size_t interruptNumber, voidFuncPtr callback, PinStatus mode);
void attachInterruptParam(pin_size_t interruptNumber, voidFuncPtrParam callback, PinStatus mode,
                          void *param);
void detachInterrupt(pin_size_t interruptNumber);

void setup(void);
void loop(void);
}

template <class T, class L>
auto min(const T &a, const L &b) -> decltype((b < a) ? b : a)
{
    return (b < a) ? b : a;
}

template <class T, class L>
auto max(const T &a, const L &b) -> decltype((b < a) ? b : a)
{
    return (a < b) ? b : a;
}

uint16_t makeWord(uint16_t w);
uint16_t makeWord(byte h, byte l);

#define word(...) makeWord(__VA_ARGS__)

void tone(uint8_t _pin, unsigned int frequency, unsigned long duration = 0);
void noTone(uint8_t _pin);

long random(long);
long random(long, long);
void randomSeed(unsigned long);
long map(long, long, long, long, long);

namespace arduino {
class String;
}
using namespace arduino;
