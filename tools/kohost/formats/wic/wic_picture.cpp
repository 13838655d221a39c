// PNG, JPEG, GIF and TIFF through the Windows Imaging Component, the platform's own
// codecs. The formats differ only in their container and in a few rules kept in the
// table below, so one file holds them all.
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <wincodec.h>

#include "tools/kohost/formats/header_scan.h"
#include "tools/kohost/formats/picture_file.h"

namespace kohost {
namespace {

// A COM interface pointer, released when it goes.
template <typename T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (p_ != nullptr) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

// COM once on each thread that reads or writes a picture (a batch has several).
struct ComThread {
    ComThread() : ready(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComThread() {
        if (ready) CoUninitialize();
    }
    bool ready;
};

std::string failure(const char* what, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(what) + " (Windows Imaging Component error " + code + ")";
}

bool factory(Com<IWICImagingFactory>* made, std::string* error) {
    thread_local ComThread com;
    const HRESULT result =
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(made->out()));
    if (FAILED(result)) *error = failure("cannot start the Windows Imaging Component", result);
    return SUCCEEDED(result);
}

// How a source pixel format is read: which format the component gives, how many
// channels the picture gets, and whether its samples are 16 bits wide.
struct Reading {
    const GUID* from;
    const GUID* as;
    int channels;
    bool wide = false;
    bool blueFirst = false;   // 8-bit colour in blue, green, red order
    bool greyOfBgra = false;  // grey taken from BGRA, the one layout every converter gives
};

// 16-bit sources are taken as stored and rounded here, as on every platform; the
// component's own conversion to 8 bits truncates.
const Reading readings[] = {
    {&GUID_WICPixelFormat16bppGray, &GUID_WICPixelFormat16bppGray, 1, true},
    {&GUID_WICPixelFormat48bppRGB, &GUID_WICPixelFormat48bppRGB, 3, true},
    {&GUID_WICPixelFormat64bppRGBA, &GUID_WICPixelFormat64bppRGBA, 4, true},
    {&GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat32bppBGRA, 4, false, true, true},
    {&GUID_WICPixelFormat2bppGray, &GUID_WICPixelFormat32bppBGRA, 4, false, true, true},
    {&GUID_WICPixelFormat4bppGray, &GUID_WICPixelFormat32bppBGRA, 4, false, true, true},
    {&GUID_WICPixelFormat8bppGray, &GUID_WICPixelFormat8bppGray, 1},
    {&GUID_WICPixelFormat32bppBGRA, &GUID_WICPixelFormat32bppBGRA, 4, false, true},
    {&GUID_WICPixelFormat32bppRGBA, &GUID_WICPixelFormat32bppBGRA, 4, false, true},
    {&GUID_WICPixelFormat32bppPBGRA, &GUID_WICPixelFormat32bppBGRA, 4, false, true},
    {&GUID_WICPixelFormat32bppPRGBA, &GUID_WICPixelFormat32bppBGRA, 4, false, true},
    {&GUID_WICPixelFormat64bppPRGBA, &GUID_WICPixelFormat32bppBGRA, 4, false, true},
};

bool isInk(const GUID& format) {
    return format == GUID_WICPixelFormat32bppCMYK || format == GUID_WICPixelFormat64bppCMYK ||
           format == GUID_WICPixelFormat40bppCMYKAlpha ||
           format == GUID_WICPixelFormat80bppCMYKAlpha;
}

bool isIndexed(const GUID& format) {
    return format == GUID_WICPixelFormat1bppIndexed || format == GUID_WICPixelFormat2bppIndexed ||
           format == GUID_WICPixelFormat4bppIndexed || format == GUID_WICPixelFormat8bppIndexed;
}

Reading readingFor(const GUID& format) {
    for (const Reading& reading : readings) {
        if (format == *reading.from) return reading;
    }
    // Palettes go through BGRA, since the component will not turn an indexed frame
    // into 24-bit BGR; the alpha is dropped again when every pixel is opaque.
    if (isIndexed(format)) return {&format, &GUID_WICPixelFormat32bppBGRA, 4, false, true};
    return {&format, &GUID_WICPixelFormat24bppBGR, 3, false, true};
}

// Copies the frame in bands of rows, so that no second whole copy of a large
// picture is held, into 8-bit RGB(A) or grey.
bool copyRows(IWICBitmapSource* source, const Reading& reading, Picture* picture, HRESULT* result) {
    const int sampleBytes = reading.wide ? 2 : 1;
    const std::size_t stride =
        static_cast<std::size_t>(picture->width) * reading.channels * sampleBytes;
    if (stride > UINT32_MAX) {  // the component counts a row's bytes in 32 bits
        *result = E_OUTOFMEMORY;
        return false;
    }
    const int bandRows =
        static_cast<int>(std::max<std::size_t>(1, (std::size_t{1} << 24) / stride));
    std::vector<std::uint8_t> band(stride *
                                   static_cast<std::size_t>(std::min(bandRows, picture->height)));
    for (int top = 0; top < picture->height; top += bandRows) {
        const int rows = std::min(bandRows, picture->height - top);
        const WICRect rect{0, top, picture->width, rows};
        *result = source->CopyPixels(&rect, static_cast<UINT>(stride),
                                     static_cast<UINT>(stride * static_cast<std::size_t>(rows)),
                                     band.data());
        if (FAILED(*result)) return false;
        std::uint8_t* to = picture->pixels.data() +
                           static_cast<std::size_t>(picture->width) * picture->channels * top;
        const std::size_t samples =
            static_cast<std::size_t>(picture->width) * reading.channels * rows;
        if (reading.wide) {
            for (std::size_t i = 0; i < samples; ++i) {
                // The component keeps 16-bit samples in the machine's order.
                to[i] =
                    picture::eightBits(static_cast<unsigned>(band[2 * i] | band[2 * i + 1] << 8));
            }
        } else {
            std::memcpy(to, band.data(), samples);
        }
        if (reading.blueFirst) {
            for (std::size_t i = 0; i < samples; i += reading.channels) std::swap(to[i], to[i + 2]);
        }
    }
    return true;
}

// Grey that came as BGRA: one channel of each pixel.
void keepGrey(Picture* picture) {
    for (std::size_t from = 0, to = 0; from < picture->pixels.size(); from += 4, ++to) {
        picture->pixels[to] = picture->pixels[from];
    }
    picture->pixels.resize(picture->pixels.size() / 4);
    picture->channels = 1;
}

// Four channels with every alpha at 255 are three.
void dropOpaqueAlpha(Picture* picture) {
    for (std::size_t i = 3; i < picture->pixels.size(); i += 4) {
        if (picture->pixels[i] != 255) return;
    }
    for (std::size_t from = 0, to = 0; from < picture->pixels.size(); from += 4, to += 3) {
        std::memmove(&picture->pixels[to], &picture->pixels[from], 3);
    }
    picture->pixels.resize(picture->pixels.size() / 4 * 3);
    picture->channels = 3;
}

// The resolution the file states. The component answers 96 dots per inch for a file
// that states none, so the file's header is asked first.
void resolutionOf(IWICBitmapFrameDecode* frame, const StatedHeader& header, Picture* picture) {
    double x = 0, y = 0;
    if (!header.statesResolution || FAILED(frame->GetResolution(&x, &y))) return;
    picture->xPelsPerMeter = picture::perMetreFromPerInch(x);
    picture->yPelsPerMeter = picture::perMetreFromPerInch(y);
}

bool read(PictureType type, const std::vector<std::uint8_t>& bytes, Picture* picture,
          std::string* error) {
    // Checked before the component sees the file, since its decoders may allocate the
    // whole picture when they open it.
    const StatedHeader header = scanHeader(type, bytes);
    if (header.sized && !picture::dimensionsAllowed(header.width, header.height, error))
        return false;
    Com<IWICImagingFactory> wic;
    if (!factory(&wic, error)) return false;
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    HRESULT result = wic->CreateStream(stream.out());
    if (SUCCEEDED(result)) {
        result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                              static_cast<DWORD>(bytes.size()));
    }
    if (SUCCEEDED(result)) {
        result = wic->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.out());
    }
    if (SUCCEEDED(result)) result = decoder->GetFrame(0, frame.out());
    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};
    if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
    if (SUCCEEDED(result)) result = frame->GetPixelFormat(&format);
    if (FAILED(result)) {
        *error = failure("not a readable picture", result);
        return false;
    }
    if (type == PictureType::jpeg && isInk(format)) {
        *error = picture::cmykRefusal;
        return false;
    }
    if (!picture::dimensionsAllowed(width, height, error)) return false;
    const Reading reading = readingFor(format);
    Com<IWICFormatConverter> converter;
    IWICBitmapSource* source = frame.get();
    if (format != *reading.as) {
        result = wic->CreateFormatConverter(converter.out());
        if (SUCCEEDED(result)) {
            result = converter->Initialize(frame.get(), *reading.as, WICBitmapDitherTypeNone,
                                           nullptr, 0.0, WICBitmapPaletteTypeCustom);
        }
        if (FAILED(result)) {
            *error = failure("cannot convert the picture's pixels", result);
            return false;
        }
        source = converter.get();
    }
    picture::allocate(picture, static_cast<int>(width), static_cast<int>(height), reading.channels);
    if (!copyRows(source, reading, picture, &result)) {
        *error = failure("cannot decode the picture", result);
        return false;
    }
    if (reading.greyOfBgra) keepGrey(picture);
    if (isIndexed(format)) dropOpaqueAlpha(picture);
    resolutionOf(frame.get(), header, picture);
    return true;
}

// The picture's rows in the component's order: grey, blue-green-red, or with alpha.
std::vector<std::uint8_t> componentRows(const Picture& picture, int channels) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(picture.width) * picture.height *
                                   channels);
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* from = &picture.pixels[i * picture.channels];
        std::uint8_t* to = &rows[i * channels];
        if (channels == 1) {
            to[0] = from[0];
            continue;
        }
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        if (channels == 4) to[3] = from[3];
    }
    return rows;
}

HRESULT setProperty(IPropertyBag2* properties, const wchar_t* name, VARIANT value) {
    PROPBAG2 option{};
    option.pstrName = const_cast<LPOLESTR>(name);
    return properties->Write(1, &option, &value);
}

bool write(const GUID& container, const Picture& picture, int channels, int quality,
           std::vector<std::uint8_t>* bytes, std::string* error) {
    Com<IWICImagingFactory> wic;
    if (!factory(&wic, error)) return false;
    Com<IStream> stream;
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> properties;
    HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
    if (SUCCEEDED(result)) result = wic->CreateEncoder(container, nullptr, encoder.out());
    if (SUCCEEDED(result)) result = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(result)) result = encoder->CreateNewFrame(frame.out(), properties.out());
    if (SUCCEEDED(result) && container == GUID_ContainerFormatJpeg) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R4;
        value.fltVal = static_cast<float>(quality) / 100.0f;
        result = setProperty(properties.get(), L"ImageQuality", value);
    } else if (SUCCEEDED(result) && container == GUID_ContainerFormatTiff) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_UI1;
        value.bVal = WICTiffCompressionLZW;
        result = setProperty(properties.get(), L"TiffCompressionMethod", value);
    }
    if (SUCCEEDED(result)) result = frame->Initialize(properties.get());
    if (SUCCEEDED(result)) {
        result =
            frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height));
    }
    if (SUCCEEDED(result) && picture.xPelsPerMeter > 0 && picture.yPelsPerMeter > 0) {
        double x = picture::perInchFromPerMetre(picture.xPelsPerMeter);
        double y = picture::perInchFromPerMetre(picture.yPelsPerMeter);
        if (container == GUID_ContainerFormatJpeg) {
            // JFIF holds whole dots per inch here, and the encoder cuts the fraction off.
            x = std::round(x);
            y = std::round(y);
        }
        result = frame->SetResolution(x, y);
    }
    const GUID& wanted = channels == 1   ? GUID_WICPixelFormat8bppGray
                         : channels == 3 ? GUID_WICPixelFormat24bppBGR
                                         : GUID_WICPixelFormat32bppBGRA;
    WICPixelFormatGUID format = wanted;
    if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
    std::vector<std::uint8_t> rows = componentRows(picture, channels);
    const UINT stride = static_cast<UINT>(picture.width) * static_cast<UINT>(channels);
    if (SUCCEEDED(result) && format == wanted) {
        result = frame->WritePixels(static_cast<UINT>(picture.height), stride,
                                    static_cast<UINT>(rows.size()), rows.data());
    } else if (SUCCEEDED(result)) {
        // The encoder asked for another layout: it converts from ours.
        Com<IWICBitmap> bitmap;
        result = wic->CreateBitmapFromMemory(
            static_cast<UINT>(picture.width), static_cast<UINT>(picture.height), wanted, stride,
            static_cast<UINT>(rows.size()), rows.data(), bitmap.out());
        if (SUCCEEDED(result)) result = frame->WriteSource(bitmap.get(), nullptr);
    }
    if (SUCCEEDED(result)) result = frame->Commit();
    if (SUCCEEDED(result)) result = encoder->Commit();
    HGLOBAL memory = nullptr;
    STATSTG status{};
    if (SUCCEEDED(result)) result = GetHGlobalFromStream(stream.get(), &memory);
    if (SUCCEEDED(result)) result = stream->Stat(&status, STATFLAG_NONAME);
    if (FAILED(result)) {
        *error = failure("cannot write the picture", result);
        return false;
    }
    const void* data = GlobalLock(memory);
    if (data == nullptr) {
        *error = "cannot write the picture: out of memory";
        return false;
    }
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes->assign(first, first + status.cbSize.QuadPart);
    GlobalUnlock(memory);
    return true;
}

}  // namespace

bool readPng(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
    return read(PictureType::png, bytes, picture, error);
}

bool readJpeg(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
    return read(PictureType::jpeg, bytes, picture, error);
}

bool readGif(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
    return read(PictureType::gif, bytes, picture, error);
}

bool readTiff(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
    return read(PictureType::tiff, bytes, picture, error);
}

bool writePng(const Picture& picture, std::vector<std::uint8_t>* bytes, std::string* error) {
    return write(GUID_ContainerFormatPng, picture, picture.channels, 0, bytes, error);
}

bool writeJpeg(const Picture& picture, int quality, std::vector<std::uint8_t>* bytes,
               std::string* error) {
    // A JPEG has no alpha; the colours are written as they are.
    return write(GUID_ContainerFormatJpeg, picture, picture.channels == 1 ? 1 : 3, quality, bytes,
                 error);
}

bool writeTiff(const Picture& picture, std::vector<std::uint8_t>* bytes, std::string* error) {
    return write(GUID_ContainerFormatTiff, picture, picture.channels, 0, bytes, error);
}

}  // namespace kohost
