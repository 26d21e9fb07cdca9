/*
 * Encrypts a text into a prefixed base64 form and back, under a key that is fetched on first need
 * and then held in memory. protect() and unprotect() both get it through key(), which runs one
 * load at a time and parks other callers on the gate; loadKey() reads the store and, for protect()
 * only, makes a missing key. The store and the random source are held by reference, so they must
 * outlive this object and its running tasks.
 */
#include "token_protector.h"

#include "debug_log.h"

#include <QCoro/QCoroSignal>
#include <QObject>

#include <openssl/evp.h>

namespace zadi::platform {

namespace {

const QByteArray kPrefix = QByteArrayLiteral("zp1:");
const QByteArray kAssociated = QByteArrayLiteral("zp1"); // binds the ciphertext to its format
constexpr qsizetype kKeySize = 32;
// GCM's default nonce length in OpenSSL, which is why seal() and open() set none on the context;
// another size here would need that extra call.
constexpr qsizetype kNonceSize = 12;
constexpr qsizetype kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

unsigned char* bytesOf(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}
const unsigned char* bytesOf(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// nonce | ciphertext | tag, or empty when the cipher fails.
QByteArray seal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain) {
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    QByteArray tag(kTagSize, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    // The order is the one GCM needs: key and nonce, associated data (null output), text, final
    // step, and only then the tag. The first failure stops the chain. GCM adds no padding, so
    // `cipher` is exactly as long as `plain`.
    const bool ok =
        ctx &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) ==
            1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytesOf(kAssociated),
                          int(kAssociated.size())) == 1 &&
        EVP_EncryptUpdate(ctx.get(), bytesOf(cipher), &length, bytesOf(plain), int(plain.size())) ==
            1 &&
        EVP_EncryptFinal_ex(ctx.get(), bytesOf(cipher) + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), tag.data()) == 1;
    return ok ? nonce + cipher + tag : QByteArray();
}

// Undoes seal(), cutting the parts off by position. For a 5-byte text `sealed` has 33 bytes: nonce
// 0 to 11, ciphertext 12 to 16, tag 17 to 32. Below 28 bytes the middle length would be negative,
// so that is refused first.
std::optional<QByteArray> open(const QByteArray& key, const QByteArray& sealed) {
    if (sealed.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const QByteArray nonce = sealed.first(kNonceSize);
    const QByteArray cipher = sealed.sliced(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    QByteArray tag = sealed.last(kTagSize);
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    // The tag must be set before the final step, which checks it. Until that succeeds `plain`
    // holds unverified bytes, so it is handed out only when the whole chain passed.
    const bool ok =
        ctx &&
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) ==
            1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytesOf(kAssociated),
                          int(kAssociated.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), bytesOf(plain), &length, bytesOf(cipher),
                          int(cipher.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), bytesOf(plain) + length, &finalLength) == 1;
    return ok ? std::optional<QByteArray>(plain) : std::nullopt;
}

// A missing, malformed or wrongly sized key all come out as absent, so loadKey() with `create` set
// writes a new key over an unusable one.
std::optional<QByteArray> decodeKey(const std::optional<QString>& stored) {
    if (!stored)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeySize)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

// Lets callers that arrive while the key is being loaded wait for that load to end.
class TokenProtector::Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

TokenProtector::TokenProtector(CredentialStore& store, SecureRandom& random)
    : store_(store)
    , random_(random)
    , gate_(std::make_unique<Gate>()) {}

TokenProtector::~TokenProtector() = default;

QCoro::Task<std::optional<QByteArray>> TokenProtector::key(bool create) {
    // A loop, because one opened() wakes several waiters: if the load left no key, the first to
    // wake starts another and the rest must wait again.
    while (loading_)
        co_await qCoro(gate_.get(), &Gate::opened);
    if (key_)
        co_return QByteArray(*key_); // a copy: QCoro moves from an lvalue given to co_return
    loading_ = true;
    std::optional<QByteArray> result;
    try {
        result = co_await loadKey(create);
    } catch (...) {
        // Cleared before the signal, since waiters test it as they wake. Without this branch a
        // throwing load would leave it set and later callers waiting for good.
        loading_ = false;
        emit gate_->opened();
        throw;
    }
    loading_ = false;
    emit gate_->opened();
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> TokenProtector::loadKey(bool create) {
    const std::optional<QString> stored = co_await store_.read(kKeyName);
    if (const auto existing = decodeKey(stored)) {
        DebugLog::registerSecret(*stored);
        key_ = existing;
        co_return existing;
    }
    // A fresh key could not open a value sealed earlier, so decrypting does not make one.
    if (!create)
        co_return std::nullopt;
    const QByteArray fresh = random_.bytes(kKeySize);
    const QString text = QString::fromLatin1(fresh.toBase64());
    DebugLog::registerSecret(text);
    if (!co_await store_.write(kKeyName, text))
        debugLog(QStringLiteral(
            "token do dispositivo: guardar a chave falhou; ela vale só nesta sessão"));
    key_ = fresh;
    co_return fresh;
}

// `plain` is taken by value so that it lives in the coroutine while the key is awaited.
QCoro::Task<QString> TokenProtector::protect(QString plain) {
    if (plain.isEmpty())
        co_return QString();
    DebugLog::registerSecret(plain);
    const std::optional<QByteArray> secretKey = co_await key(true);
    // key(true) returns a key or throws, so the dereference holds. GCM must not see the same nonce
    // twice under one key, hence a new one for each call.
    const QByteArray sealed = seal(*secretKey, random_.bytes(kNonceSize), plain.toUtf8());
    if (sealed.isEmpty())
        throw std::runtime_error("AES-256-GCM encryption failed");
    co_return QString::fromLatin1(kPrefix + sealed.toBase64());
}

QCoro::Task<std::optional<QString>> TokenProtector::unprotect(QString stored) {
    const QByteArray bytes = stored.toUtf8();
    if (!bytes.startsWith(kPrefix))
        co_return stored;
    const auto sealed = QByteArray::fromBase64Encoding(bytes.sliced(kPrefix.size()),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    const std::optional<QByteArray> secretKey = co_await key(false);
    const std::optional<QByteArray> plain =
        sealed && secretKey ? open(*secretKey, sealed.decoded) : std::nullopt;
    if (!plain) {
        debugLog(QStringLiteral("token do dispositivo: decifrar falhou"));
        co_return std::nullopt;
    }
    const QString text = QString::fromUtf8(*plain);
    DebugLog::registerSecret(text);
    co_return text;
}

} // namespace zadi::platform

#include "token_protector.moc"
