pragma Singleton
import QtQuick

// What the audio settings show in a device picker: its entries and which one is selected.
QtObject {
    // The picker's entries ({value, text}): the system default first, labelled with the device
    // it stands for (`defaultLabel`, "" when unknown), then every device of `devices` in order.
    function entries(devices, defaultLabel) {
        const first = { value: "", text: defaultLabel.length > 0 ? "Padrão do sistema (" + defaultLabel + ")" : "Padrão do sistema" };
        return [first].concat(devices.map(device => ({ value: device.id, text: device.label })));
    }
    // The selected entry's value: the chosen device while it is listed, else the default ("").
    function currentValue(chosen, devices) {
        return devices.some(device => device.id === chosen) ? chosen : "";
    }
    // The level bar's fill, 0 to 1.
    function levelFill(level) {
        return Math.max(0, Math.min(1, Number(level) || 0));
    }
}
