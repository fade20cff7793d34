// The sim backend of the scanner stand-in: plays a script instead of a sensor.
//   "init":     results of SFEP_Initialize in turn, the last one repeating (default [0]);
//   "attempts": one per image taken, in order: "wait" polls without a finger before it is
//               on the sensor (-1: it never comes), "capture" the result of the capture
//               (0, -10, -11, -21 ...), "ms" how long the capture takes (SFEP_FpCancel ends
//               it with -21), "template" the result of the template of a good image, "hold"
//               polls the finger stays after the capture before it is lifted. After the
//               last attempt no finger comes;
//   "enrol":    per SFEP_GetTemplateForRegister in turn (the last repeating): "result", and
//               "bytes", hex digits repeated to 500 bytes (default 00 01 02 ...);
//   "image":    [width, height] of the grey image sent to the image window (default 64 x 80).
// A good image's template holds its attempt's number (1 on) in its first two bytes, so the
// trace names the three templates an enrolment was made of.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/scanner/internal.h"
#include "platform/scanner/spl_aso15.h"
#include "platform/ui/wnd_xproc.h"

namespace scanner {
namespace {

struct Attempt {
  int wait = 0, capture = 0, ms = 0, tmpl = 0, hold = 0;
};
struct Enrol {
  std::int32_t result = 0;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> Hex(const std::string& s) {
  std::vector<std::uint8_t> v;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) v.push_back(static_cast<std::uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return v;
}

class Sim : public Backend {
 public:
  explicit Sim(const Json& s) {
    if (const Json* a = s.Get("init"))
      for (const Json& v : a->arr) init_.push_back(static_cast<std::int32_t>(v.num));
    if (init_.empty()) init_.push_back(SFEP_OK);
    if (const Json* a = s.Get("attempts"))
      for (const Json& v : a->arr)
        att_.push_back(Attempt{static_cast<int>(v.Int("wait", 0)), static_cast<int>(v.Int("capture", 0)),
                               static_cast<int>(v.Int("ms", 0)), static_cast<int>(v.Int("template", 0)),
                               static_cast<int>(v.Int("hold", 0))});
    if (const Json* a = s.Get("enrol"))
      for (const Json& v : a->arr) enrol_.push_back(Enrol{static_cast<std::int32_t>(v.Int("result", 0)), Hex(v.Text("bytes", ""))});
    if (enrol_.empty()) enrol_.push_back(Enrol{});
    if (const Json* a = s.Get("image"); a && a->arr.size() == 2) {
      w_ = static_cast<std::uint32_t>(std::clamp(a->arr[0].num, 1.0, 1024.0));
      h_ = static_cast<std::uint32_t>(std::clamp(a->arr[1].num, 1.0, 1024.0));
    }
  }

  std::int32_t Initialize() override {
    std::lock_guard<std::mutex> lk(m_);
    const std::int32_t rc = init_[std::min(initIdx_++, init_.size() - 1)];
    ready_ = rc == SFEP_OK;
    cancel_ = false;
    return rc;
  }

  std::int32_t IsFingerPress() override {
    std::lock_guard<std::mutex> lk(m_);
    if (after_) {
      if (count_ < att_[next_ - 1].hold) return ++count_, 1;
      after_ = false;
      count_ = 0;
      return 0;
    }
    if (next_ >= att_.size() || att_[next_].wait < 0) return 0;
    if (count_ < att_[next_].wait) return ++count_, 0;
    return 1;
  }

  std::int32_t Capture(std::int32_t) override {
    std::int32_t rc;
    {
      std::unique_lock<std::mutex> lk(m_);
      if (!ready_) return ERR_NOT_USBDEV;
      if (next_ >= att_.size()) return ERR_FP_TIMEOUT;
      const Attempt a = att_[next_];
      if (a.ms > 0) cv_.wait_for(lk, std::chrono::milliseconds(a.ms), [&] { return cancel_; });
      rc = cancel_ ? ERR_CANCELED : a.capture;
      cancel_ = false;
      last_ = static_cast<int>(++next_);
      after_ = true;
      count_ = 0;
    }
    if (rc == SFEP_OK) SendImage();
    return rc;
  }

  std::int32_t CreateTemplate(std::uint8_t* t) override {
    std::lock_guard<std::mutex> lk(m_);
    if (last_ == 0) return ERR_INVALID_TEMPLATE;
    const std::int32_t rc = att_[static_cast<std::size_t>(last_ - 1)].tmpl;
    if (rc != SFEP_OK) return rc;
    for (std::uint32_t i = 0; i < SFEP_TEMPLATE_SIZE; ++i) t[i] = static_cast<std::uint8_t>(last_ * 37 + i);
    t[0] = static_cast<std::uint8_t>(last_);
    t[1] = static_cast<std::uint8_t>(last_ >> 8);
    return SFEP_OK;
  }

  std::int32_t Register(const std::uint8_t* three, std::uint8_t* enrol) override {
    Enrol e;
    {
      std::lock_guard<std::mutex> lk(m_);
      e = enrol_[std::min(enrolIdx_++, enrol_.size() - 1)];
    }
    int ids[3];
    for (int k = 0; k < 3; ++k) ids[k] = three[k * SFEP_TEMPLATE_SIZE] | three[k * SFEP_TEMPLATE_SIZE + 1] << 8;
    if (e.result == SFEP_OK)
      for (std::uint32_t i = 0; i < SFEP_ENROL_SIZE; ++i)
        enrol[i] = e.bytes.empty() ? static_cast<std::uint8_t>(i) : e.bytes[i % e.bytes.size()];
    Trace("GetTemplateForRegister %d,%d,%d -> %d", ids[0], ids[1], ids[2], e.result);
    return e.result;
  }

  void Cancel() override {
    std::lock_guard<std::mutex> lk(m_);
    cancel_ = true;
    cv_.notify_all();
  }

  void Uninitialize() override {
    std::lock_guard<std::mutex> lk(m_);
    ready_ = false;
  }

 private:
  // A ridge-like grey picture to the image window, as the maker's library shows its image.
  void SendImage() {
    const std::uint32_t wnd = ImageWindow();
    if (wnd == 0) return;
    std::vector<std::uint8_t> buf(sizeof(SFEP_IMAGE) + std::size_t{w_} * h_);
    const SFEP_IMAGE hdr{w_, h_};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&hdr), sizeof hdr, buf.begin());
    for (std::uint32_t y = 0; y < h_; ++y)
      for (std::uint32_t x = 0; x < w_; ++x) {
        const int dx = static_cast<int>(x) - static_cast<int>(w_ / 2), dy = static_cast<int>(y) - static_cast<int>(h_ / 2);
        buf[sizeof hdr + y * w_ + x] = ((dx * dx + dy * dy * 2) / 24 + last_) % 3 == 0 ? 40 : 220;
      }
    COPYDATASTRUCT cds{SFEP_IMAGE_COPYDATA, static_cast<DWORD>(buf.size()), buf.data()};
    const LRESULT r = ui::XprocSend(wnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    Trace("Image %ux%u to %u -> %ld", w_, h_, wnd, static_cast<long>(r));
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::int32_t> init_;
  std::vector<Attempt> att_;
  std::vector<Enrol> enrol_;
  std::size_t initIdx_ = 0, enrolIdx_ = 0, next_ = 0;
  bool ready_ = false, cancel_ = false, after_ = false;
  int count_ = 0, last_ = 0;
  std::uint32_t w_ = 64, h_ = 80;
};

}  // namespace

std::unique_ptr<Backend> MakeSim(const Json& script) { return std::make_unique<Sim>(script); }

}  // namespace scanner
