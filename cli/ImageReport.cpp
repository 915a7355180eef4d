/*
 * Builds the text reports on images and keys, each put together in full as one string and written
 * once. Both the file check and the program's own information pass their blocks through Summarize
 * and ImageSummaryText, so a file and a built-in image show the same figures in the same layout.
 * In the file check a failure writes only to err, leaving out untouched.
 */
#include "cli/ImageReport.h"

#include <cstdio>

#include "cli/ExitStatus.h"
#include "cli/ImageChoice.h"
#include "procedures/EmbeddedImages.h"

namespace {

std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string Hex16(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

std::string Figure(const char* name, const std::string& value) {
    // Two blanks and a name padded to 16 put every value at the nineteenth character. A name of 16
    // or more would run into its value, and snprintf cuts the label at 23 characters.
    char label[24];
    std::snprintf(label, sizeof label, "  %-16s", name);
    return label + value + "\n";
}

std::string RangeText(const TAddressRange& range) {
    return Hex32(range.First) + "-" + Hex32(range.Last) + "  (" + std::to_string(range.Bytes()) + " bytes)";
}

std::string StartText(const TIntelHexSummary& summary) {
    if (!summary.Start) return "none";
    // A segmented start is a pair of 16-bit halves, so segment 0x1000 with offset 0x20 prints as
    // 1000:0020; a linear one prints as eight digits.
    if (summary.Start->Segmented)
        return Hex16(summary.Start->Segment) + ":" + Hex16(summary.Start->Offset) + " (segment:offset)";
    return Hex32(summary.Start->Linear);
}

TIntelHexSummary Summarize(const TResourceBlock& block) {
    return SummarizeIntelHexImage(block.Data, block.Size > 0 ? static_cast<size_t>(block.Size) : 0);
}

// The notes are stored with CR LF line ends; the terminal wants line feeds.
std::string WithLineFeeds(const TResourceBlock& notes) {
    std::string text;
    // Drops a CR only when an LF follows, so "a\r\nb\rc" becomes "a\nb\rc". The bounds test comes
    // before the look at the next byte, so a CR ending the block is kept and nothing past the end
    // is read.
    for (int32_t i = 0; i < notes.Size; ++i)
        if (notes.Data[i] != '\r' || i + 1 >= notes.Size || notes.Data[i + 1] != '\n')
            text += static_cast<char>(notes.Data[i]);
    // Empty notes stay empty; the test also keeps back() from being called on an empty string.
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

}  // namespace

std::string ImageSummaryText(const TIntelHexSummary& summary, int64_t imageBytes) {
    std::string text = Figure("image size", std::to_string(imageBytes) + " bytes");
    text += Figure("record lines", std::to_string(summary.RecordLines));
    text += Figure("data records", std::to_string(summary.DataRecords));
    text += Figure("data bytes", std::to_string(summary.DataBytes));
    // Only the first range carries the label. Later ones get a blank label of the same width,
    // which keeps them in the value column.
    for (size_t i = 0; i < summary.Ranges.size(); ++i)
        text += Figure(i == 0 ? "address ranges" : "", RangeText(summary.Ranges[i]));
    if (summary.Ranges.empty()) text += Figure("address ranges", "none");
    text += Figure("start address", StartText(summary));
    text += Figure("CRC-32 of data", Hex32(summary.Crc32));
    return text;
}

int CheckImageFile(const TCliOptions& options, TOutputStream& out, TOutputStream& err) {
    TTrustedKeys keys;
    std::string error;
    // With --unsigned no key is loaded and the list stays empty. Otherwise a key failure ends the
    // check before the image file is opened.
    if (!options.Unsigned && !LoadTrustedKeys(keys, error)) {
        err.Write("kavrin-upgrade-cli: " + error + "\n");
        return ExitUsage;
    }
    // No kind is demanded here, unlike in PrepareOne, so an image for either action can pass.
    return CheckImageFile({options.CheckFile, options.SignatureFile, options.Unsigned, std::nullopt}, keys, out, err);
}

int CheckImageFile(const TImageFileRequest& request, const TTrustedKeys& keys, TOutputStream& out, TOutputStream& err) {
    TSignedImageFile image;
    std::string error;
    if (!image.Load(request, keys, error)) {
        err.Write("kavrin-upgrade-cli: " + error + "\n");
        return ExitUsage;
    }
    // The block points into image, which has to live until the digest and summary below are made.
    const TResourceBlock block = image.File().Block();
    std::string text = request.Path + ": a sound Intel HEX image\n";
    if (image.Verified()) {
        const TVerifiedFacts& facts = image.Facts();
        text += Figure("signed as", facts.Kind + (facts.Version.empty() ? "" : ", version " + facts.Version));
        text += Figure("key id", facts.KeyId + " (" + facts.KeySource + ")");
        text += Figure("trusted comment", facts.TrustedComment);
    } else {
        text += Figure("signature", "not checked (--unsigned)");
    }
    const size_t size = block.Size > 0 ? static_cast<size_t>(block.Size) : 0;
    // This digest covers the file's bytes as read, record text included, while the CRC-32 in the
    // summary is that of the data the records carry.
    text += Figure("BLAKE2b-512", DigestText(Blake2b512(block.Data, size)));
    out.Write(text + ImageSummaryText(Summarize(block), block.Size));
    return ExitSuccess;
}

std::string TrustedKeysText(const TTrustedKeys& keys) {
    // Ids are up to sixteen digits; a shorter one is padded after it so that the sources line up.
    const auto row = [](const TKeyId& id, const std::string& source) {
        std::string idText = KeyIdText(id);
        idText.resize(16, ' ');
        return "  " + idText + "  " + source + "\n";
    };
    std::string text;
    for (const TTrustedKey& key : keys.Keys()) text += row(key.Key.KeyId, key.Source);
    // Looks at the keys alone, so "none" can still be followed by revoked ids.
    if (keys.Keys().empty()) text += "  none\n";
    for (const TKeyId& id : keys.Revoked()) text += row(id, "revoked");
    return text;
}

int ShowInfo(TOutputStream& out) {
    std::string text = VersionText();
    const struct {
        const char* Title;
        const char* Type;
    } images[] = {{"Built-in firmware image", FirmwareImageType},
                  {"Built-in settings-reset image", SettingsResetImageType}};
    for (const auto& image : images) {
        const TResourceBlock block = FindEmbeddedItem(image.Type);
        text += std::string("\n") + image.Title + ":\n";
        text += block.Size > 0 ? ImageSummaryText(Summarize(block), block.Size) : "  none in this build\n";
    }
    TTrustedKeys keys;
    std::string error;
    // A failure does not end the report: the keys added before it are listed, the error follows
    // them, and the status is still success.
    const bool loaded = LoadTrustedKeys(keys, error);
    text += "\nTrusted keys for image files:\n" + TrustedKeysText(keys);
    if (!loaded) text += "  " + error + "\n";
#if KAVRIN_ALLOW_UNSIGNED
    text += "  --unsigned is offered: image files can be sent without a signature check\n";
#else
    text += "  --unsigned is not offered by this build\n";
#endif
    text += "\nRelease notes:\n" + WithLineFeeds(FindEmbeddedItem(ReleaseNotesType));
    out.Write(text);
    return ExitSuccess;
}
