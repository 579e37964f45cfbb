/*
 * Finds the images that a PDF's pages draw and writes each one through the caller's hooks. Extract
 * first looks for a header, then opens the file with qpdf. Extractor then walks every page,
 * parsing its content stream for Do names, and follows form XObjects recursively, keeping a stack
 * of open forms so a form that draws itself is not followed. A JPEG image has only its lossless
 * outer filters undone, and its stored bytes go out unchanged. An image in lossless filters is
 * decoded and written through PngStreamWriter, following a ColorPlan built from its colour space.
 * The PdfExtractReport counters are shared state that Extractor increments as it goes, and Extract
 * returns them.
 */
#include "pdf/pdf_extract.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "pdf/png_stream.h"

namespace {

// Forms inside forms deeper than this are not followed (a file may nest them without end).
constexpr int kMaxFormDepth = 16;
// Named colour spaces may refer to others by name; this bounds the chain.
constexpr int kMaxColorSpaceDepth = 8;

// Hands stream data to the sink; after a refusal the rest is dropped and the image fails.
class SinkPipeline : public Pipeline {
public:
    // Keeps a reference to the sink, so the sink must outlive the pipeline; the null next stage
    // makes this the end of qpdf's chain.
    explicit SinkPipeline(const ChunkSink& sink) : Pipeline("image output", nullptr), sink_(sink) {}
    void write(unsigned char const* data, size_t len) override {
        // The sink's refusal cannot be passed back through qpdf, so it is remembered and later
        // chunks are dropped. Zero-length writes never reach the sink.
        if (!failed_ && len > 0 && !sink_(data, len)) failed_ = true;
    }
    void finish() override {}
    // Callers check this after pipeStreamData, because qpdf can report success even when the sink
    // refused part of the data.
    bool failed() const { return failed_; }

private:
    const ChunkSink& sink_;
    bool failed_ = false;
};

// Decoded samples into the PNG, inverted first when the image's /Decode array flips them.
class PngPipeline : public Pipeline {
public:
    // Holds the PNG writer by reference; the writer must outlive the pipe.
    PngPipeline(PngStreamWriter& png, bool invert) : Pipeline("png output", nullptr), png_(png), invert_(invert) {}
    void write(unsigned char const* data, size_t len) override {
        if (!invert_) {
            png_.Add(data, len);
            return;
        }
        // Inverts the data in 4096-byte pieces, so the input is never copied whole: 10000 bytes go
        // out as 4096, 4096 and 1808. Flipping every bit turns an 8-bit value v into 255-v, swaps
        // the 1-bit values 0 and 1, and gives 65535-v for a 16-bit sample.
        uint8_t flipped[4096];
        while (len > 0) {
            const size_t take = std::min(len, sizeof(flipped));
            for (size_t i = 0; i < take; ++i) flipped[i] = static_cast<uint8_t>(~data[i]);
            png_.Add(flipped, take);
            data += take;
            len -= take;
        }
    }
    void finish() override {}

private:
    PngStreamWriter& png_;
    bool invert_;
};

// Turns abbreviated filter names into their full names, so later comparisons only need the full
// names; unknown names are returned unchanged.
std::string CanonicalFilter(const std::string& name) {
    static const std::pair<const char*, const char*> kAbbreviations[] = {
        {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"}, {"/LZW", "/LZWDecode"}, {"/Fl", "/FlateDecode"},
        {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"}, {"/DCT", "/DCTDecode"},
    };
    for (const auto& [shortName, longName] : kAbbreviations) {
        if (name == shortName) return longName;
    }
    return name;
}

// These filters undo to exact bytes. DCT, CCITT and any unlisted filter are not among them, so an
// image using those is either handled as a JPEG or skipped.
bool IsLosslessFilter(const std::string& canonical) {
    return canonical == "/FlateDecode" || canonical == "/LZWDecode" || canonical == "/RunLengthDecode" ||
           canonical == "/ASCII85Decode" || canonical == "/ASCIIHexDecode";
}

// The stream's filters in the order they are undone; nothing when /Filter is malformed.
std::optional<std::vector<std::string>> FiltersOf(QPDFObjectHandle dict) {
    // A missing /Filter gives an empty list, which means the samples are stored raw.
    std::vector<std::string> filters;
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isNull()) return filters;
    if (filter.isName()) {
        filters.push_back(CanonicalFilter(filter.getName()));
        return filters;
    }
    // Any /Filter that is neither a name nor an array of names, such as a number, counts as
    // malformed.
    if (!filter.isArray()) return std::nullopt;
    for (QPDFObjectHandle item : filter.getArrayAsVector()) {
        if (!item.isName()) return std::nullopt;
        filters.push_back(CanonicalFilter(item.getName()));
    }
    return filters;
}

// Cuts the text to 60 characters plus "...": an unparse of 100 characters becomes 63.
std::string Shortened(std::string text) {
    constexpr size_t kMax = 60;
    if (text.size() > kMax) text = text.substr(0, kMax) + "...";
    return text;
}

// Builds the labels used in skip messages. Streams are not unparsed, and an unparse that throws
// gives "?".
std::string Describe(QPDFObjectHandle object) {
    if (object.isNull()) return "none";
    if (object.isStream()) return "stream";
    try {
        return Shortened(object.unparse());
    } catch (const std::exception&) {
        return "?";
    }
}

// What a PNG of the image needs to know about its colours.
struct ColorPlan {
    PngColorType type = PngColorType::Gray;
    std::vector<uint8_t> palette;  // for Indexed, already as RGB
    std::string refusal;           // empty when usable
};

// Gray or RGB (1 or 3 components) for the colour spaces whose samples PNG holds unchanged.
std::optional<int> DirectComponents(QPDFObjectHandle space, QPDFObjectHandle resources, int depth) {
    // Stops a named space that leads back to itself, such as /CS1 defined as /CS1, from recursing
    // without end.
    if (depth > kMaxColorSpaceDepth) return std::nullopt;
    if (space.isName()) {
        const std::string name = space.getName();
        if (name == "/DeviceGray" || name == "/G" || name == "/CalGray") return 1;
        if (name == "/DeviceRGB" || name == "/RGB" || name == "/CalRGB") return 3;
        // A name that is not one of the device or calibrated spaces is looked up in the resources'
        // /ColorSpace dictionary, and its definition is tested in turn.
        if (resources.isDictionary()) {
            QPDFObjectHandle named = resources.getKey("/ColorSpace");
            if (named.isDictionary() && named.hasKey(name)) {
                return DirectComponents(named.getKey(name), resources, depth + 1);
            }
        }
        return std::nullopt;
    }
    if (!space.isArray() || space.getArrayNItems() < 1 || !space.getArrayItem(0).isName()) return std::nullopt;
    const std::string family = space.getArrayItem(0).getName();
    if (family == "/CalGray") return 1;
    if (family == "/CalRGB") return 3;
    // For an ICC-based space only the profile's /N matters; its value must be 1 or 3.
    if (family == "/ICCBased" && space.getArrayNItems() >= 2) {
        QPDFObjectHandle profile = space.getArrayItem(1);
        if (!profile.isStream()) return std::nullopt;
        QPDFObjectHandle n = profile.getDict().getKey("/N");
        if (!n.isInteger()) return std::nullopt;
        const long long components = n.getIntValue();
        if (components == 1 || components == 3) return static_cast<int>(components);
    }
    return std::nullopt;
}

// The type field is meaningful only when refusal is empty, so callers must check refusal first. A
// missing bit depth arrives here as 0 and is refused.
ColorPlan PlanColors(QPDFObjectHandle space, QPDFObjectHandle resources, int bits) {
    ColorPlan plan;
    // A named colour space from the resources stands for its definition.
    for (int depth = 0; space.isName() && resources.isDictionary() && depth < kMaxColorSpaceDepth; ++depth) {
        QPDFObjectHandle named = resources.getKey("/ColorSpace");
        if (!named.isDictionary() || !named.hasKey(space.getName())) break;
        space = named.getKey(space.getName());
    }
    // Only the four-item form [/Indexed base hival lookup] is treated as indexed; any other shape
    // goes to the direct-space checks.
    const bool indexed = space.isArray() && space.getArrayNItems() == 4 && space.getArrayItem(0).isName() &&
                         (space.getArrayItem(0).getName() == "/Indexed" || space.getArrayItem(0).getName() == "/I");
    if (!indexed) {
        const std::optional<int> components = DirectComponents(space, resources, 0);
        if (!components) {
            plan.refusal = "colour space not written as PNG";
            return plan;
        }
        plan.type = *components == 1 ? PngColorType::Gray : PngColorType::Rgb;
        // These are the only bit depths PNG allows for gray and for RGB images.
        const bool depthOk = *components == 1 ? (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16)
                                              : (bits == 8 || bits == 16);
        if (!depthOk) plan.refusal = "bits per component not written as PNG";
        return plan;
    }

    plan.type = PngColorType::Palette;
    // PNG palette indexes may only be 1, 2, 4 or 8 bits wide.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) {
        plan.refusal = "bits per component not written as PNG";
        return plan;
    }
    const std::optional<int> base = DirectComponents(space.getArrayItem(1), resources, 0);
    QPDFObjectHandle hivalObject = space.getArrayItem(2);
    if (!base || !hivalObject.isInteger()) {
        plan.refusal = "indexed colour space not written as PNG";
        return plan;
    }
    // A PNG palette holds at most 256 entries, so hival is forced into 0..255.
    const long long hival = std::clamp<long long>(hivalObject.getIntValue(), 0, 255);
    std::string lookup;
    QPDFObjectHandle table = space.getArrayItem(3);
    if (table.isString()) {
        lookup = table.getStringValue();
    } else if (table.isStream()) {
        std::shared_ptr<Buffer> data = table.getStreamData(qpdf_dl_generalized);
        lookup.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } else {
        plan.refusal = "indexed colour space not written as PNG";
        return plan;
    }
    // Indexes past hival show hival's colour, as viewers clamp them; the table has an entry for
    // every index the samples can hold.
    const size_t entries = size_t{1} << bits;
    // Writes 1 << bits entries. With bits 2 and hival 2, the entries are the colours of indexes 0,
    // 1, 2 and 2.
    for (size_t i = 0; i < entries; ++i) {
        const size_t index = std::min<size_t>(i, static_cast<size_t>(hival));
        for (int c = 0; c < 3; ++c) {
            // An RGB base reads byte index*3+c. A gray base reads byte index for all three
            // channels, which gives a gray RGB colour. A byte past the end of the table reads as
            // 0.
            const size_t at = index * static_cast<size_t>(*base) + (*base == 1 ? 0 : static_cast<size_t>(c));
            plan.palette.push_back(at < lookup.size() ? static_cast<uint8_t>(lookup[at]) : 0);
        }
    }
    return plan;
}

// /Decode [1 0] (for every component) flips each sample; the default and anything else leave them.
bool DecodeInverts(QPDFObjectHandle dict, int components) {
    QPDFObjectHandle decode = dict.getKey("/Decode");
    // The array must hold exactly two numbers per component; any other length leaves the samples
    // as they are.
    if (!decode.isArray() || decode.getArrayNItems() != 2 * components) return false;
    for (int i = 0; i < components; ++i) {
        QPDFObjectHandle low = decode.getArrayItem(2 * i), high = decode.getArrayItem(2 * i + 1);
        if (!low.isNumber() || !high.isNumber() || low.getNumericValue() != 1.0 || high.getNumericValue() != 0.0) {
            return false;
        }
    }
    return true;
}

// Puts a stream dictionary's /Filter and /DecodeParms back however the body below leaves them.
class FilterRestorer {
public:
    // Takes the original values at construction. The destructor writes them back whether the body
    // returns normally or throws.
    explicit FilterRestorer(QPDFObjectHandle dict)
        : dict_(dict), filter_(dict.getKey("/Filter")), parms_(dict.getKey("/DecodeParms")) {}
    ~FilterRestorer() {
        Put("/Filter", filter_);
        Put("/DecodeParms", parms_);
    }
    FilterRestorer(const FilterRestorer&) = delete;
    FilterRestorer& operator=(const FilterRestorer&) = delete;

private:
    // A null value means the key was absent, so the key is removed rather than set to null.
    void Put(const char* key, QPDFObjectHandle value) {
        if (value.isNull()) {
            dict_.removeKey(key);
        } else {
            dict_.replaceKey(key, value);
        }
    }
    QPDFObjectHandle dict_;
    QPDFObjectHandle filter_;
    QPDFObjectHandle parms_;
};

// Handles one opened document. It writes its counts into the caller's report, and pageNumber_
// labels every skip and problem.
class Extractor {
public:
    Extractor(QPDF& pdf, const PdfExtractHooks& hooks, PdfExtractReport& report)
        : pdf_(pdf), hooks_(hooks), report_(report) {}

    // Each page runs inside its own try, so a failing page is reported and the next page still
    // runs. Exceptions from getAllPages itself reach Extract.
    void Run() {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf_).getAllPages();
        report_.pages = pages.size();
        for (size_t i = 0; i < pages.size(); ++i) {
            pageNumber_ = i + 1;
            try {
                QPDFObjectHandle resources = pages[i].getAttribute("/Resources", false);
                // Holds the forms currently being drawn. Each page starts with an empty stack.
                std::set<QPDFObjGen> stack;
                Draw(pages[i], resources, stack, 0);
            } catch (const std::exception& e) {
                Problem("page " + std::to_string(pageNumber_) + ": " + e.what());
            }
        }
    }

private:
    // The names a content stream draws with Do, in order, and how many inline images it holds.
    class DrawList : public QPDFObjectHandle::ParserCallbacks {
    public:
        // A name is recorded only when it is the operand directly before Do, because every
        // operator clears pending_. "/Im1 Do" records Im1, and "/Im1 /Im2 Do" records Im2.
        void handleObject(QPDFObjectHandle object) override {
            if (object.isOperator()) {
                if (object.getOperatorValue() == "Do" && !pending_.empty()) names.push_back(pending_);
                pending_.clear();
                return;
            }
            // Inline images are only counted; each one becomes a skip.
            if (object.isInlineImage()) {
                ++inlineImages;
                pending_.clear();
                return;
            }
            pending_ = object.isName() ? object.getName() : std::string();
        }
        void handleEOF() override {}
        std::vector<std::string> names;
        size_t inlineImages = 0;

    private:
        std::string pending_;
    };

    void Draw(QPDFPageObjectHelper content, QPDFObjectHandle resources, std::set<QPDFObjGen>& stack, int depth) {
        DrawList list;
        try {
            content.parseContents(&list);
        } catch (const std::exception& e) {
            // What was read before the damage is still drawn by viewers.
            Problem("page " + std::to_string(pageNumber_) + " contents: " + e.what());
        }
        // Each inline image is reported with "inline" standing in for both its filter and its
        // colour space.
        for (size_t i = 0; i < list.inlineImages; ++i) Skip("inline", "inline", "inline image");

        // Without an XObject dictionary, the loop below ends at the first name.
        QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
        for (const std::string& name : list.names) {
            if (!xobjects.isDictionary()) break;
            QPDFObjectHandle xobject = xobjects.getKey(name);
            // A name that is missing, or that does not refer to a stream, is ignored and is not
            // counted as skipped.
            if (!xobject.isStream()) continue;
            QPDFObjectHandle dict = xobject.getDict();
            QPDFObjectHandle subtype = dict.getKey("/Subtype");
            if (!subtype.isName()) continue;
            if (subtype.getName() == "/Image") {
                Image(xobject, resources);
            } else if (subtype.getName() == "/Form" && depth < kMaxFormDepth) {
                const QPDFObjGen id = xobject.getObjGen();
                if (stack.count(id) != 0) continue;  // a form that draws itself
                // The id is erased after drawing, so a form used twice side by side is followed
                // both times and its images are written twice.
                stack.insert(id);
                // A form without its own resources draws with those of its parent.
                QPDFObjectHandle formResources = dict.getKey("/Resources");
                try {
                    Draw(QPDFPageObjectHelper(xobject), formResources.isDictionary() ? formResources : resources,
                         stack, depth + 1);
                } catch (const std::exception& e) {
                    Problem("page " + std::to_string(pageNumber_) + " form " + name + ": " + e.what());
                }
                stack.erase(id);
            }
        }
    }

    void Image(QPDFObjectHandle image, QPDFObjectHandle resources) {
        QPDFObjectHandle dict = image.getDict();
        QPDFObjectHandle imageMask = dict.getKey("/ImageMask");
        if (imageMask.isBool() && imageMask.getBoolValue()) return;  // a stencil, not a picture

        // These descriptions are taken before any checks, so that every skip reason can quote
        // them.
        const std::string filterText = Describe(dict.getKey("/Filter"));
        const std::string spaceText = Describe(dict.getKey("/ColorSpace"));
        const std::optional<std::vector<std::string>> filters = FiltersOf(dict);
        if (!filters) {
            Skip(filterText, spaceText, "malformed filter");
            return;
        }
        // A missing or non-integer size becomes 0 and is skipped.
        const long long width = dict.getKey("/Width").isInteger() ? dict.getKey("/Width").getIntValue() : 0;
        const long long height = dict.getKey("/Height").isInteger() ? dict.getKey("/Height").getIntValue() : 0;
        // The upper bound keeps both values within the uint32_t fields.
        if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
            Skip(filterText, spaceText, "no usable size");
            return;
        }

        PdfPageImage out;
        out.pdfPage = pageNumber_;
        out.width = static_cast<uint32_t>(width);
        out.height = static_cast<uint32_t>(height);

        // [/FlateDecode /DCTDecode] counts as a JPEG. [/DCTDecode /FlateDecode] does not, and it
        // is then refused below because DCT is not lossless.
        const bool jpeg = !filters->empty() && filters->back() == "/DCTDecode" &&
                          std::all_of(filters->begin(), filters->end() - 1, IsLosslessFilter);
        if (jpeg) {
            out.kind = ExtractedKind::Jpeg;
            // The number is taken before makeFile runs, so a failed write still uses up its
            // number; skipped images take none.
            out.number = ++report_.imagesFound;
            // The lambda captures locals by reference, so it is valid only during this makeFile
            // call and must not be kept.
            const ImageProducer produce = [&](const ChunkSink& sink) { return PipeJpeg(image, *filters, sink); };
            if (hooks_.makeFile(out, produce)) ++report_.imagesWritten;
            return;
        }
        // Filters such as /JPXDecode or /CCITTFaxDecode end up here.
        if (!std::all_of(filters->begin(), filters->end(), IsLosslessFilter)) {
            Skip(filterText, spaceText, "filter not written");
            return;
        }
        QPDFObjectHandle bitsObject = dict.getKey("/BitsPerComponent");
        // A missing /BitsPerComponent becomes 0, and PlanColors refuses it.
        const int bits = bitsObject.isInteger() ? static_cast<int>(bitsObject.getIntValue()) : 0;
        ColorPlan colors = PlanColors(dict.getKey("/ColorSpace"), resources, bits);
        if (!colors.refusal.empty()) {
            Skip(filterText, spaceText, colors.refusal);
            return;
        }
        PngLayout layout;
        layout.width = out.width;
        layout.height = out.height;
        layout.bitDepth = static_cast<uint8_t>(bits);
        layout.colorType = colors.type;
        layout.palette = std::move(colors.palette);
        // Palette images are not inverted: their /Decode array is not applied.
        const bool invert =
            colors.type != PngColorType::Palette && DecodeInverts(dict, colors.type == PngColorType::Rgb ? 3 : 1);

        out.kind = ExtractedKind::Png;
        out.number = ++report_.imagesFound;
        const ImageProducer produce = [&](const ChunkSink& sink) {
            PngStreamWriter png(layout, sink);
            PngPipeline pipe(png, invert);
            // Without filtering the raw bytes would pass for pixels: a chain the library cannot
            // undo fails the image instead.
            bool attempted = false;
            // qpdf_dl_specialized lets the library undo the lossless filters. attempted stays
            // false when the library cannot decode the chain.
            const bool piped = image.pipeStreamData(&pipe, &attempted, 0, qpdf_dl_specialized, true, false);
            // Short-circuiting means Finish runs only after a complete pipe, so a failed image
            // never gets a finished PNG.
            return piped && attempted && png.Finish();
        };
        if (hooks_.makeFile(out, produce)) ++report_.imagesWritten;
    }

    bool PipeJpeg(QPDFObjectHandle image, const std::vector<std::string>& filters, const ChunkSink& sink) {
        SinkPipeline pipe(sink);
        if (filters.size() == 1) {
            // With DCT as the only filter, qpdf_dl_none passes the stored bytes through, and these
            // are the JPEG file.
            return image.pipeStreamData(&pipe, nullptr, 0, qpdf_dl_none, true, false) && !pipe.failed();
        }
        // The library leaves a chain ending in DCT undone as a whole; without the DCT step in the
        // dictionary it undoes the lossless steps before it, and the JPEG comes out as stored.
        QPDFObjectHandle dict = image.getDict();
        // Declared before the dictionary is changed, so the original filters come back on every
        // return and on any exception.
        FilterRestorer restore(dict);
        QPDFObjectHandle filter = dict.getKey("/Filter");
        std::vector<QPDFObjectHandle> outer = filter.getArrayAsVector();
        // The chain here is an array of at least two filters, since a name or a one-item array
        // took the branch above; removing DCT leaves only the lossless steps.
        outer.pop_back();
        dict.replaceKey("/Filter", QPDFObjectHandle::newArray(outer));
        QPDFObjectHandle parms = dict.getKey("/DecodeParms");
        // /DecodeParms is trimmed only when it is an array with one entry per filter; in any other
        // form it is left as it is.
        if (parms.isArray() && parms.getArrayNItems() == static_cast<int>(outer.size()) + 1) {
            std::vector<QPDFObjectHandle> kept = parms.getArrayAsVector();
            kept.pop_back();
            dict.replaceKey("/DecodeParms", QPDFObjectHandle::newArray(kept));
        }
        bool attempted = false;
        const bool ok = image.pipeStreamData(&pipe, &attempted, 0, qpdf_dl_specialized, true, false);
        return ok && attempted && !pipe.failed();
    }

    // Every skip is counted, even when no onSkipped hook is set.
    void Skip(const std::string& filter, const std::string& space, const std::string& reason) {
        ++report_.imagesSkipped;
        if (hooks_.onSkipped) hooks_.onSkipped(SkippedImage{pageNumber_, filter, space, reason});
    }

    void Problem(const std::string& text) {
        if (hooks_.onProblem) hooks_.onProblem(text);
    }

    QPDF& pdf_;
    const PdfExtractHooks& hooks_;
    PdfExtractReport& report_;
    size_t pageNumber_ = 0;
};

// A PDF's header lies within its first 1024 bytes. Without one the library would read the
// whole file looking for objects to rebuild a table from, which takes long on a large file that
// is no PDF; such a file goes to the byte scan at once.
constexpr size_t kHeaderWindow = 1024;

// Needs at least five bytes, and looks only within the first kHeaderWindow bytes.
bool HasPdfHeader(const uint8_t* data, size_t size) {
    static const char kHeader[] = "%PDF-";
    const size_t n = std::min(size, kHeaderWindow);
    return n >= 5 && std::search(data, data + n, kHeader, kHeader + 5) != data + n;
}

// Generic over the open step, so that file input and memory input share the header check, the
// error mapping and the walk.
template <typename Open>
PdfExtractReport Extract(const uint8_t* head, size_t headSize, const Open& open, const PdfExtractHooks& hooks) {
    PdfExtractReport report;
    if (!HasPdfHeader(head, headSize)) {
        // Status keeps its default, NotReadable.
        report.openError = "no %PDF- header in the first 1024 bytes";
        return report;
    }
    QPDF pdf;
    // Warnings are suppressed, so repairs made while opening are silent.
    pdf.setSuppressWarnings(true);
    try {
        open(pdf);
        // A file without a page tree is no PDF to us, however much of it the library repaired.
        pdf.getRoot().getKey("/Pages");
    } catch (const QPDFExc& e) {
        // Only a password error becomes NeedsPassword; every other library error means
        // NotReadable.
        report.status = e.getErrorCode() == qpdf_e_password ? PdfOpenStatus::NeedsPassword : PdfOpenStatus::NotReadable;
        report.openError = e.what();
        return report;
    } catch (const std::exception& e) {
        // Any other exception leaves the status at NotReadable.
        report.openError = e.what();
        return report;
    }
    report.status = PdfOpenStatus::Opened;
    try {
        Extractor(pdf, hooks, report).Run();
    } catch (const std::exception& e) {
        // The page tree itself is broken: the images found so far stay.
        if (hooks.onProblem) hooks.onProblem(std::string("page tree: ") + e.what());
        // The status is lowered only when neither a page nor an image had been found, so a partial
        // run still counts as Opened.
        if (report.pages == 0 && report.imagesFound == 0) {
            report.status = PdfOpenStatus::NotReadable;
            report.openError = e.what();
        }
    }
    return report;
}

}  // namespace

// Reads up to kHeaderWindow bytes for the header check, then rewinds so the library reads the file
// from its start. A short file simply gives fewer bytes to check.
PdfExtractReport ExtractPdfImages(std::FILE* file, const std::string& description, const PdfExtractHooks& hooks) {
    uint8_t head[kHeaderWindow];
    std::rewind(file);
    const size_t got = std::fread(head, 1, sizeof(head), file);
    std::rewind(file);
    // The false argument leaves the file open, so the caller still owns it.
    return Extract(head, got, [&](QPDF& pdf) { pdf.processFile(description.c_str(), file, false); }, hooks);
}

// The bytes must remain valid for the whole call, because the library reads them in place.
PdfExtractReport ExtractPdfImagesFromMemory(const uint8_t* data, size_t size, const PdfExtractHooks& hooks) {
    return Extract(data, size,
                   [&](QPDF& pdf) { pdf.processMemoryFile("memory", reinterpret_cast<const char*>(data), size); },
                   hooks);
}
