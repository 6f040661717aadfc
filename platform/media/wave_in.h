// The waveIn interface of the sound input, as the capture knows it from
// WinMM: open a device with a PCM format and a callback function, hand it
// prepared buffers, and it returns each one full through the callback
// (WIM_DATA), on a thread of its own; WIM_CLOSE when it is closed.
//
// Devices: with TARNWICK_VIRTUAL_AUDIO set to a lavfi graph, that graph is
// the one device; set to "none", there is no device; otherwise the one
// device is the default capture device of ALSA, else of PulseAudio. Only
// 16-bit mono PCM at 8000 Hz is recorded (the format the capture asks for);
// other formats are refused with WAVERR_BADFORMAT.
//
// As on Windows, the callback must not call waveInStop, waveInReset or
// waveInClose. After waveInStop or waveInReset returns, no WIM_DATA arrives
// from the device's thread any more.
#pragma once
#include <cstdint>

#include "platform/base/win_types.h"

using MMRESULT = UINT;
using DWORD_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
struct WaveInDevice;
using HWAVEIN = WaveInDevice*;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NOMEM 7
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34

#define WAVE_FORMAT_PCM 1
#define CALLBACK_FUNCTION 0x00030000u

#define WIM_OPEN 0x3BE
#define WIM_CLOSE 0x3BF
#define WIM_DATA 0x3C0

#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_INQUEUE 0x00000010u

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

struct WAVEINCAPSA {
  WORD wMid;  // manufacturer and product identifiers, 0xFFFF when unknown
  WORD wPid;
  UINT vDriverVersion;
  char szPname[32];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
};

// (device, message, instance, parameter 1 = the WAVEHDR* for WIM_DATA, 0).
using WaveInProc = void (*)(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                            DWORD_PTR param2);

UINT waveInGetNumDevs();
MMRESULT waveInGetDevCapsA(UINT_PTR device_id, WAVEINCAPSA* caps, UINT caps_size);
// flags must be CALLBACK_FUNCTION with callback a WaveInProc.
MMRESULT waveInOpen(HWAVEIN* device, UINT device_id, const WAVEFORMATEX* format,
                    DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT header_size);
MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT header_size);
MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT header_size);
MMRESULT waveInStart(HWAVEIN device);
// Stops recording; the buffer being filled comes back with what it holds,
// empty buffers stay queued.
MMRESULT waveInStop(HWAVEIN device);
// Stops recording and returns every queued buffer.
MMRESULT waveInReset(HWAVEIN device);
// WAVERR_STILLPLAYING while buffers are queued; else WIM_CLOSE, and the
// handle is gone.
MMRESULT waveInClose(HWAVEIN device);
