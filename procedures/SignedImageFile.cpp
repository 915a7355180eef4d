/*
 * Reads an image, checks its signature over those bytes unless the request waives it, then checks
 * the Intel HEX form; the first failure ends the load.
 */
#include "procedures/SignedImageFile.h"

bool TSignedImageFile::Load(const TImageFileRequest& request, const TTrustedKeys& keys, std::string& error) {
    // Cleared first, so a failed reload cannot keep an earlier image's verdict.
    FVerified = false;
    FFacts = {};
    if (!FFile.Read(request.Path, error)) return false;
    if (!request.Unsigned) {
        const std::string signaturePath =
            request.SignaturePath.empty() ? SignaturePathFor(request.Path) : request.SignaturePath;
        std::string signature;
        if (!ReadSignatureFile(signaturePath, signature, error)) {
            error = request.Path + ": " + error + " (sign the image with minisign, or give --unsigned)";
            return false;
        }
        const TSignatureVerdict verdict =
            VerifyImageSignature(FFile.Bytes(), signature, request.Kind, FileNameOf(request.Path), keys);
        if (!verdict.Ok) {
            error = request.Path + ": refused: " + verdict.Message;
            return false;
        }
        FFacts = verdict.Facts;
        FVerified = true;
    }
    // An unsigned request gets here too, with FVerified still false.
    if (AfterVerify) AfterVerify(request.Path);
    return FFile.CheckHex(error);
}
