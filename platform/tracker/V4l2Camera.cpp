/*
 * Finds video capture nodes under /dev and turns one of them into a source of RGB frames with
 * adjustable picture controls. Start agrees a format with the driver, then maps and queues its
 * buffers; Grab takes one filled buffer at a time, converts it and hands it back; Stop unmaps
 * them. Grab relies on the size, stride and buffer list that Start stored, so it refuses to work
 * before Start has succeeded. The control methods open the device on demand and need no streaming.
 * The camera's methods share one descriptor, which stays open across Stop until the destructor.
 */
#include "platform/tracker/V4l2Camera.h"

#include "platform/tracker/SyntheticCamera.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <turbojpeg.h>

namespace platform {

namespace {

// A signal can interrupt an ioctl; repeating it on EINTR keeps that from looking like a device
// failure. Other errors return at once.
int Ioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

uint32_t ControlId(CameraControl c)
{
    switch (c) {
    case CameraControl::Brightness:
        return V4L2_CID_BRIGHTNESS;
    case CameraControl::Contrast:
        return V4L2_CID_CONTRAST;
    case CameraControl::Saturation:
        return V4L2_CID_SATURATION;
    case CameraControl::Sharpness:
        return V4L2_CID_SHARPNESS;
    case CameraControl::Exposure:
        return V4L2_CID_EXPOSURE_ABSOLUTE;
    }
    return 0;
}

// Limited-range input can overshoot a byte: luma 255 with neutral chroma gives 278, which a bare
// cast would wrap to 22.
uint8_t Clip(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

std::string WantedCameraName()
{
    // A variable that is set but empty counts as unset.
    const char* env = std::getenv("ZENT_CAMERA");
    return env && *env ? std::string(env) : std::string("DFK 21F04");
}

std::vector<V4l2Device> ListV4l2CaptureDevices()
{
    std::vector<std::pair<int, std::string>> nodes;
    if (DIR* dir = opendir("/dev")) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.rfind("video", 0) != 0 || name.size() == 5)
                continue;
            const std::string digits = name.substr(5);
            // Six digits at most keep the number within atoi's int range.
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                digits.size() > 6)
                continue;
            nodes.emplace_back(std::atoi(digits.c_str()), "/dev/" + name);
        }
        closedir(dir);
    }
    // readdir gives no useful order, and sorting by text would put video10 before video2.
    std::sort(nodes.begin(), nodes.end());
    std::vector<V4l2Device> out;
    for (const auto& [number, path] : nodes) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability cap {};
        if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            // capabilities covers the whole device, device_caps just this node; without the
            // distinction a camera's metadata node would pass as a capture node.
            const uint32_t caps =
                (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if (caps & V4L2_CAP_VIDEO_CAPTURE) {
                const char* card = reinterpret_cast<const char*>(cap.card);
                // The card name is a fixed-size array, so the length is bounded in case no
                // terminator is present.
                out.push_back({path, std::string(card, strnlen(card, sizeof cap.card))});
            }
        }
        ::close(fd);
    }
    return out;
}

// Returns null when no name matches exactly. With equal card names at video0 and video2, the
// camera at video2 is returned. The device is not opened for streaming here.
std::unique_ptr<ICameraSource> FindCamera(const std::string& friendlyName)
{
    if (friendlyName == SyntheticCamera::kName)
        return std::make_unique<SyntheticCamera>();
    std::unique_ptr<ICameraSource> found;
    for (const V4l2Device& d : ListV4l2CaptureDevices()) {
        if (d.card == friendlyName)
            found = std::make_unique<V4l2Camera>(d);  // the last match wins
    }
    return found;
}

V4l2Camera::V4l2Camera(V4l2Device device) : m_device(std::move(device)) { }

V4l2Camera::~V4l2Camera()
{
    // Stop comes first because ending the stream and releasing the buffers need the open
    // descriptor.
    Stop();
    Close();
    if (m_tj)
        tjDestroy(static_cast<tjhandle>(m_tj));
}

bool V4l2Camera::Open()
{
    if (m_fd >= 0)
        return true;
    m_fd = ::open(m_device.path.c_str(), O_RDWR | O_CLOEXEC);
    return m_fd >= 0;
}

void V4l2Camera::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool V4l2Camera::Start()
{
    if (m_streaming)
        return true;
    if (!Open())
        return false;
    v4l2_format fmt {};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    bool ok = false;
    // YUYV is tried first, as it needs no JPEG decoding. A driver may accept the call yet
    // substitute another format, so its answer is compared with the request.
    for (uint32_t pf : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}) {
        fmt = {};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = 640;
        fmt.fmt.pix.height = 480;
        fmt.fmt.pix.pixelformat = pf;
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
        if (Ioctl(m_fd, VIDIOC_S_FMT, &fmt) == 0 && fmt.fmt.pix.pixelformat == pf) {
            ok = true;
            break;
        }
    }
    // The size is the driver's answer, not necessarily 640 x 480. The upper bound limits an RGB
    // frame to 8192 * 8192 * 3, about 201 million bytes.
    if (!ok || fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0 || fmt.fmt.pix.width > 8192 ||
        fmt.fmt.pix.height > 8192)
        return false;
    m_width = static_cast<int>(fmt.fmt.pix.width);
    m_height = static_cast<int>(fmt.fmt.pix.height);
    m_pixelFormat = fmt.fmt.pix.pixelformat;
    // Rows may carry padding, so the driver's stride is preferred; if it reports 0, two bytes per
    // pixel are assumed, 1280 for a width of 640.
    m_stride = fmt.fmt.pix.bytesperline ? fmt.fmt.pix.bytesperline : static_cast<size_t>(m_width) * 2;
    v4l2_streamparm parm {};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The driver reports seconds per frame, so the fraction is inverted: 1/30 becomes 30.0.
    // Without an answer the earlier rate stays.
    if (Ioctl(m_fd, VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator > 0)
        m_fps = static_cast<double>(parm.parm.capture.timeperframe.denominator) /
            parm.parm.capture.timeperframe.numerator;

    v4l2_requestbuffers req {};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant a different number than 4 and writes it back to req.count, which sizes
    // the list and the loop.
    if (Ioctl(m_fd, VIDIOC_REQBUFS, &req) != 0 || req.count < 1)
        return false;
    m_buffers.assign(req.count, {});
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf {};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (Ioctl(m_fd, VIDIOC_QUERYBUF, &buf) != 0)
            return false;
        void* p = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
        if (p == MAP_FAILED)
            return false;
        // Recorded before queueing, so that Stop can unmap this buffer even if the next call
        // fails.
        m_buffers[i] = {p, buf.length};
        if (Ioctl(m_fd, VIDIOC_QBUF, &buf) != 0)
            return false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(m_fd, VIDIOC_STREAMON, &type) != 0)
        return false;
    m_streaming = true;
    m_firstUs = -1;
    return true;
}

// Unmapping depends on the buffer list rather than on m_streaming, so this also cleans up after a
// Start that failed halfway.
void V4l2Camera::Stop()
{
    if (m_streaming) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Streaming ends before the unmapping, so the driver no longer fills the buffers.
        Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
        m_streaming = false;
    }
    for (Buffer& b : m_buffers) {
        if (b.start)
            munmap(b.start, b.length);
    }
    m_buffers.clear();
    if (m_fd >= 0) {
        v4l2_requestbuffers req {};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // A count of 0 frees the driver's buffers. It follows the unmapping because a driver may
        // refuse while mappings exist, and a later Start could not change the format with buffers
        // still allocated.
        Ioctl(m_fd, VIDIOC_REQBUFS, &req);
    }
}

// Each four bytes Y0 U Y1 V give two pixels sharing U and V. The factors are scaled by 256, with
// 128 added for rounding: Y 126 with U and V 128 gives (298 * 110 + 128) >> 8 = 128 in all
// channels.
void V4l2Camera::YuyvToRgb(const uint8_t* yuyv, int width, int height, size_t stride, uint8_t* rgb)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = yuyv + static_cast<size_t>(y) * stride;
        uint8_t* d = rgb + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; x += 2, s += 4) {
            const int u = s[1] - 128, v = s[3] - 128;
            // With an odd width the last pair has one pixel; the second must not be written past
            // the row.
            for (int k = 0; k < 2 && x + k < width; ++k) {
                const int c = 298 * (s[k * 2] - 16);
                uint8_t* p = d + (x + k) * 3;
                p[0] = Clip((c + 409 * v + 128) >> 8);
                p[1] = Clip((c - 100 * u - 208 * v + 128) >> 8);
                p[2] = Clip((c + 516 * u + 128) >> 8);
            }
        }
    }
}

// Waits at most one second for a frame. A false result may still leave the frame resized and
// zeroed, so its content counts only on true.
bool V4l2Camera::Grab(RgbFrame& frame, int64_t& cameraMs)
{
    if (!m_streaming)
        return false;
    pollfd pfd {m_fd, POLLIN, 0};
    if (poll(&pfd, 1, 1000) <= 0)
        return false;
    v4l2_buffer buf {};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(m_fd, VIDIOC_DQBUF, &buf) != 0)
        return false;
    bool ok = buf.index < m_buffers.size();
    if (ok) {
        const auto* data = static_cast<const uint8_t*>(m_buffers[buf.index].start);
        const size_t used = std::min<size_t>(buf.bytesused, m_buffers[buf.index].length);
        frame.Resize(m_width, m_height);
        if (m_pixelFormat == V4L2_PIX_FMT_YUYV) {
            // The last row needs its pixels but not its padding. Shorter data is rejected before
            // the conversion could read beyond it.
            ok = used >= m_stride * static_cast<size_t>(m_height - 1) + static_cast<size_t>(m_width) * 2;
            if (ok)
                YuyvToRgb(data, m_width, m_height, m_stride, frame.rgb.data());
        } else {
            if (!m_tj)
                m_tj = tjInitDecompress();
            ok = m_tj && used > 0 &&
                tjDecompress2(static_cast<tjhandle>(m_tj), data, static_cast<unsigned long>(used),
                              frame.rgb.data(), m_width, 0, m_height, TJPF_RGB, 0) == 0;
        }
        const int64_t us = static_cast<int64_t>(buf.timestamp.tv_sec) * 1000000 + buf.timestamp.tv_usec;
        // The first frame after Start is time zero: stamps of 5000000 and 5033333 us give 0 and 33
        // ms.
        if (m_firstUs < 0)
            m_firstUs = us;
        cameraMs = (us - m_firstUs) / 1000;
    }
    // The buffer goes back even when decoding failed; otherwise bad frames would use up the queue.
    Ioctl(m_fd, VIDIOC_QBUF, &buf);
    return ok;
}

// For example 312 units are 0.0312 s, whose log2 is about -5.0, giving -5. Zero and negative input
// has no logarithm and maps to the shortest exposure.
int V4l2Camera::ExposureExponent(int hundredMicroseconds)
{
    if (hundredMicroseconds <= 0)
        return -11;
    const int e = static_cast<int>(std::lround(std::log2(hundredMicroseconds * 1e-4)));
    return std::clamp(e, -11, -5);
}

// Inverse of ExposureExponent up to rounding: -8 is 1/256 s, or 39 units, which converts back to
// -8.
int V4l2Camera::ExposureUnits(int exponent)
{
    return std::max(1, static_cast<int>(std::lround(std::ldexp(1.0, std::clamp(exponent, -11, -5)) * 1e4)));
}

bool V4l2Camera::QueryControl(CameraControl control, ControlRange& range)
{
    if (!Open())
        return false;
    if (control == CameraControl::Exposure) {
        v4l2_queryctrl q {};
        q.id = V4L2_CID_EXPOSURE_ABSOLUTE;
        if (Ioctl(m_fd, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
            return false;
        // The range is the fixed exponent scale, not the device's own limits; only the default is
        // converted from the device.
        range = {-11, -5, ExposureExponent(q.default_value)};
        return true;
    }
    v4l2_queryctrl q {};
    q.id = ControlId(control);
    if (Ioctl(m_fd, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
        return false;
    range = {q.minimum, q.maximum, q.default_value};
    return true;
}

bool V4l2Camera::GetControl(CameraControl control, int& value, bool& automatic)
{
    if (!Open())
        return false;
    v4l2_control c {};
    c.id = ControlId(control);
    if (Ioctl(m_fd, VIDIOC_G_CTRL, &c) != 0)
        return false;
    value = control == CameraControl::Exposure ? ExposureExponent(c.value) : c.value;
    automatic = false;
    v4l2_control a {};
    if (control == CameraControl::Exposure) {
        a.id = V4L2_CID_EXPOSURE_AUTO;
        // Every mode except manual counts as automatic. If the device has no such control, the
        // flag stays false.
        if (Ioctl(m_fd, VIDIOC_G_CTRL, &a) == 0)
            automatic = a.value != V4L2_EXPOSURE_MANUAL;
    } else if (control == CameraControl::Brightness) {
        a.id = V4L2_CID_AUTOBRIGHTNESS;
        if (Ioctl(m_fd, VIDIOC_G_CTRL, &a) == 0)
            automatic = a.value != 0;
    }
    return true;
}

bool V4l2Camera::SetControl(CameraControl control, int value, bool automatic)
{
    if (!Open())
        return false;
    if (control == CameraControl::Exposure) {
        // The mode is set before the value, because a driver may refuse an absolute exposure while
        // automatic exposure is on. In automatic mode the given value is not used.
        v4l2_control a {V4L2_CID_EXPOSURE_AUTO,
                        automatic ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_MANUAL};
        if (Ioctl(m_fd, VIDIOC_S_CTRL, &a) != 0 && automatic) {
            a.value = V4L2_EXPOSURE_AUTO;
            Ioctl(m_fd, VIDIOC_S_CTRL, &a);
        }
        if (automatic)
            return true;
        v4l2_control c {V4L2_CID_EXPOSURE_ABSOLUTE, ExposureUnits(value)};
        return Ioctl(m_fd, VIDIOC_S_CTRL, &c) == 0;
    }
    if (control == CameraControl::Brightness) {
        v4l2_control a {V4L2_CID_AUTOBRIGHTNESS, automatic ? 1 : 0};
        Ioctl(m_fd, VIDIOC_S_CTRL, &a);  // many devices have none; the flag is then ours only
    }
    v4l2_control c {ControlId(control), value};
    return Ioctl(m_fd, VIDIOC_S_CTRL, &c) == 0;
}

}  // namespace platform
