/*
 * Emulates the WinMM waveIn calls over an FFmpeg input. waveInOpen checks the requested format,
 * opens either the lavfi graph or the default ALSA, then PulseAudio, device, checks what that
 * stream delivers, and starts a reader thread for the handle. The caller prepares and queues
 * WAVEHDR buffers, and while recording is on, the thread copies each packet's bytes into the
 * queued buffers in the order they were added, then passes every filled buffer to the callback
 * outside the queue lock. waveInStop and waveInReset clear recording and then wait on the delivery
 * mutex; waveInClose sets quitting, interrupts the input, joins the thread and deletes the handle.
 */
#include "platform/media/wave_in.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/av_input.h"
#include "platform/media/virtual_devices.h"

#include <alsa/asoundlib.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kSampleRate = 8000;

// Every field must match exactly: 8000 Hz, one channel, 16 bits, and a block of 2 bytes (1 channel
// × 2 bytes). nAvgBytesPerSec is not checked.
bool is_recordable(const WAVEFORMATEX* f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels == 1 &&
         f->nSamplesPerSec == kSampleRate && f->wBitsPerSample == 16 && f->nBlockAlign == 2;
}

using platform::AvInput;

// Checked after opening, against the codec parameters of the opened stream, so a device whose
// stream is not s16le mono at 8000 Hz is refused with WAVERR_BADFORMAT.
bool delivers_recordable(const AvInput* input) {
  const AVCodecParameters* par = input->stream()->codecpar;
  return par->codec_id == AV_CODEC_ID_PCM_S16LE && par->sample_rate == kSampleRate &&
         par->ch_layout.nb_channels == 1;
}

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes its own error lines to standard error, from inside FFmpeg's
// ALSA input; its failures reach us through FFmpeg all the same.
void silence_sound_library() {
  static std::once_flag once;
  // call_once installs the handler a single time, however often the sound input is opened.
  std::call_once(once, [] { snd_lib_error_set_handler(ignore_alsa_error); });
}

// The one sound input there is, opened at 8000 Hz mono 16-bit.
std::unique_ptr<AvInput> open_sound_input() {
  std::string graph = platform::virtual_audio_graph();
  if (!graph.empty()) {
    // Whatever the graph makes is brought to the recorded format.
    graph += ",aresample=8000,aformat=sample_fmts=s16:channel_layouts=mono";
    return AvInput::open("lavfi", graph, {}, AVMEDIA_TYPE_AUDIO, true);
  }
  const platform::AvOptions options = {{"sample_rate", "8000"}, {"channels", "1"}};
  silence_sound_library();
  {
    // A PC without a microphone is common: said below in one line, not in
    // the dozen lines the libraries would write each time a camera starts.
    platform::QuietAvLog quiet;
    // ALSA is tried first, and the first backend that opens is used.
    for (const char* backend : {"alsa", "pulse"}) {
      auto input = AvInput::open(backend, "default", options, AVMEDIA_TYPE_AUDIO, false);
      if (input) return input;
    }
  }
  // The notice is printed once per process; later failed opens return null silently.
  static std::once_flag told;
  std::call_once(told, [] {
    std::printf("no sound input (ALSA or PulseAudio default device): the cameras record without sound\n");
  });
  return nullptr;
}

}  // namespace

// The object behind an HWAVEIN: waveInOpen creates it with new, and only waveInClose deletes it.
struct WaveInDevice {
  std::unique_ptr<platform::AvInput> input;
  WaveInProc callback = nullptr;
  DWORD_PTR instance = 0;

  // Guards the queue, the fill level and the flags.
  std::mutex lock;
  std::condition_variable wake;
  std::deque<WAVEHDR*> queue;
  bool recording = false;
  bool quitting = false;
  // Held while buffers are handed back from the device's thread, so that
  // waveInStop can wait for a delivery in progress.
  std::mutex delivery;
  std::thread reader;

  // Called without holding lock, so the callback can call waveInAddBuffer, which takes lock,
  // without a deadlock.
  void notify(UINT message, WAVEHDR* header) {
    if (callback) callback(this, message, instance, DWORD_PTR(header), 0);
  }

  // Takes the head buffer out of the queue as done.
  WAVEHDR* pop_done() {
    // The caller must hold lock and the queue must not be empty.
    WAVEHDR* header = queue.front();
    queue.pop_front();
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    return header;
  }

  // Fills queued buffers with the bytes; returns the ones that became full.
  // Bytes for which no buffer is queued are lost, as with a real device.
  std::vector<WAVEHDR*> fill(const uint8_t* data, size_t size) {
    std::vector<WAVEHDR*> full;
    // Buffers are filled strictly from the head. With 320-byte buffers, a head that already holds
    // 300 bytes and a 100-byte packet: 20 bytes complete the head, which is returned, and 80 go
    // into the next buffer.
    while (size > 0 && !queue.empty()) {
      WAVEHDR* header = queue.front();
      size_t room = header->dwBufferLength - header->dwBytesRecorded;
      size_t n = std::min(room, size);
      std::memcpy(header->lpData + header->dwBytesRecorded, data, n);
      header->dwBytesRecorded += DWORD(n);
      data += n;
      size -= n;
      if (header->dwBytesRecorded == header->dwBufferLength) full.push_back(pop_done());
    }
    return full;
  }

  void read_loop() {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return;
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(lock);
        // While recording is off, the thread blocks here and reads nothing; quitting wins over
        // recording.
        wake.wait(guard, [&] { return recording || quitting; });
        if (quitting) break;
      }
      // The read is outside lock, so waveInStart, waveInStop and waveInAddBuffer are not held up
      // by a blocking read. A read failure ends the thread, and no buffer is filled after that.
      if (input->read(packet) < 0) break;  // the device is gone or closing
      // Held from before the fill until after the callbacks, so halt cannot return while a filled
      // buffer is still being delivered.
      std::lock_guard<std::mutex> delivering(delivery);
      std::vector<WAVEHDR*> full;
      {
        std::lock_guard<std::mutex> guard(lock);
        // Recording is checked again because a stop may have come while the read was waiting; in
        // that case the packet is dropped.
        if (recording) full = fill(packet->data, size_t(packet->size));
      }
      av_packet_unref(packet);
      for (WAVEHDR* header : full) notify(WIM_DATA, header);
    }
    av_packet_free(&packet);
  }

  // Ends recording and waits for a delivery in progress.
  void halt() {
    {
      std::lock_guard<std::mutex> guard(lock);
      recording = false;
    }
    // Taking and releasing delivery waits out any delivery in progress. Any later packet then sees
    // recording false at the fill, so no WIM_DATA follows.
    std::lock_guard<std::mutex> delivering(delivery);
  }
};

// "none" hides the device; otherwise there is exactly one, numbered 0.
UINT waveInGetNumDevs() { return platform::sound_input_disabled() ? 0 : 1; }

MMRESULT waveInGetDevCapsA(UINT_PTR device_id, WAVEINCAPSA* caps, UINT caps_size) {
  if (!caps || caps_size < sizeof(WAVEINCAPSA)) return MMSYSERR_INVALPARAM;
  if (device_id >= waveInGetNumDevs()) return MMSYSERR_BADDEVICEID;
  std::memset(caps, 0, sizeof(*caps));
  caps->wMid = 1;
  caps->wPid = 1;
  const char* name = platform::virtual_audio_graph().empty() ? "Default sound input"
                                                             : "Virtual sound input";
  // The copy takes at most 31 characters, and the last byte stays zero from the memset, so szPname
  // is always terminated.
  std::strncpy(caps->szPname, name, sizeof(caps->szPname) - 1);
  caps->wChannels = 1;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(HWAVEIN* device, UINT device_id, const WAVEFORMATEX* format,
                    DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
  if (!device) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  if (flags != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
  if (device_id >= waveInGetNumDevs()) return MMSYSERR_BADDEVICEID;
  if (!is_recordable(format)) return WAVERR_BADFORMAT;
  std::unique_ptr<platform::AvInput> input = open_sound_input();
  if (!input) return MMSYSERR_ERROR;
  // On a refused format, the opened input is closed when the unique_ptr goes out of scope.
  if (!delivers_recordable(input.get())) return WAVERR_BADFORMAT;
  auto* d = new (std::nothrow) WaveInDevice();
  if (!d) return MMSYSERR_NOMEM;
  d->input = std::move(input);
  d->callback = reinterpret_cast<WaveInProc>(callback);
  d->instance = instance;
  // The thread starts before the handle is returned, but it waits at once because recording is
  // still false.
  d->reader = std::thread([d] { d->read_loop(); });
  *device = d;
  // WIM_OPEN is sent on the caller's thread, not on the reader thread.
  d->notify(WIM_OPEN, nullptr);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT header_size) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || header_size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(device->lock);
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT header_size) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || header_size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(device->lock);
  // A queued buffer may still be written by the reader, so it cannot be unprepared.
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT header_size) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || header_size < sizeof(WAVEHDR) || header->dwBufferLength == 0)
    return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(device->lock);
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // Clears DONE, marks the buffer queued and restarts it at 0 bytes; it is filled only after every
  // buffer queued before it.
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  header->dwBytesRecorded = 0;
  device->queue.push_back(header);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> guard(device->lock);
    device->recording = true;
  }
  // Notified after lock is released, so the woken reader does not block on it at once.
  device->wake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  device->halt();
  WAVEHDR* partial = nullptr;
  {
    std::lock_guard<std::mutex> guard(device->lock);
    // Only the head can hold bytes, because fill works from the head. Empty buffers behind it stay
    // queued for the next start.
    if (!device->queue.empty() && device->queue.front()->dwBytesRecorded > 0)
      partial = device->pop_done();
  }
  if (partial) device->notify(WIM_DATA, partial);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  device->halt();
  std::vector<WAVEHDR*> returned;
  {
    std::lock_guard<std::mutex> guard(device->lock);
    while (!device->queue.empty()) returned.push_back(device->pop_done());
  }
  for (WAVEHDR* header : returned) device->notify(WIM_DATA, header);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> guard(device->lock);
    // The caller must first take its buffers back, for example with waveInReset.
    if (!device->queue.empty()) return WAVERR_STILLPLAYING;
    device->recording = false;
    device->quitting = true;
  }
  device->wake.notify_all();
  // The reader may be inside input->read. The input is interrupted before the join so the thread
  // can leave its loop, either on a read failure or at the quitting check.
  device->input->interrupt();
  if (device->reader.joinable()) device->reader.join();
  // WIM_CLOSE is sent after the thread has ended and before the handle is freed; the handle must
  // not be used afterwards.
  device->notify(WIM_CLOSE, nullptr);
  delete device;
  return MMSYSERR_NOERROR;
}
