pragma Singleton
import QtQuick

// What the call screen shows for the call as it stands: which controls, and the call quality
// read from the media figures.
QtObject {
    // "incoming" while an incoming call rings, "consult" during an attended transfer, else
    // "active".
    function controlsFor(incoming, state, hasConsult, awaitingConsult) {
        if (incoming && (state === "call initiation" || state === "progress" || state === "none"))
            return "incoming";
        if (hasConsult || awaitingConsult)
            return "consult";
        return "active";
    }

    // The call quality from the latest figures ({measured, rttMs, jitterMs, lossPct}): `level`
    // 0 (not measured yet) to 4, `word` for people. An E-model estimate reduced to what the
    // statistics give: the one-way delay is half the round trip plus twice the jitter (what the
    // jitter buffer adds) plus 10 ms of coding, and each per cent of loss costs 2.5 points.
    function quality(figures) {
        if (!figures || !figures.measured)
            return { level: 0, word: "medindo…", r: 0 };
        const delay = figures.rttMs / 2 + 2 * figures.jitterMs + 10;
        const delayCost = delay < 160 ? delay / 40 : (delay - 120) / 10;
        const r = Math.max(0, Math.min(100, 93.2 - delayCost - 2.5 * figures.lossPct));
        if (r >= 80)
            return { level: 4, word: "ótima", r: r };
        if (r >= 70)
            return { level: 3, word: "boa", r: r };
        if (r >= 60)
            return { level: 2, word: "regular", r: r };
        return { level: 1, word: "ruim", r: r };
    }

    // A word on the echo canceller when the call runs without the sound server's: "" when it
    // has it, when the user turned cancelling off, or before the first figures.
    function echoNotice(figures) {
        if (!figures || !figures.measured)
            return "";
        if (figures.echoCanceller === "engine")
            return "Cancelamento de eco reduzido";
        if (figures.echoCanceller === "none")
            return "Sem cancelamento de eco";
        return "";
    }

    // The key of the DTMF pad that a typed character stands for; "" for none.
    function dtmfOf(text) {
        return /^[0-9*#]$/.test(text) ? text : "";
    }
}
