import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Stage

// Screen timers run on the program's clock: only the manual clock moves them here.
TestCase {
    id: testCase
    name: "ClockTimer"

    Component {
        id: timerComponent
        ClockTimer {
            property int fired: 0
            interval: 5000
            onTriggered: fired++
        }
    }

    function test_firesOnTheProgramClock_data() {
        return [
            { tag: "single shot", repeat: false, steps: [4999, 1, 20000], fired: [0, 1, 1], running: false },
            { tag: "periodic", repeat: true, steps: [4999, 1, 10000], fired: [0, 1, 3], running: true }
        ];
    }
    function test_firesOnTheProgramClock(data) {
        const timer = createTemporaryObject(timerComponent, testCase, { repeat: data.repeat, running: true });
        for (let i = 0; i < data.steps.length; ++i) {
            Stage.advance(data.steps[i]);
            compare(timer.fired, data.fired[i], "after step " + i);
        }
        compare(timer.running, data.running);
    }

    function test_stopAndRestart() {
        const timer = createTemporaryObject(timerComponent, testCase, { repeat: true, running: true });
        Stage.advance(3000);
        timer.restart();
        Stage.advance(3000);
        compare(timer.fired, 0, "restart counts a full interval from now");
        Stage.advance(2000);
        compare(timer.fired, 1);
        timer.stop();
        Stage.advance(60000);
        compare(timer.fired, 1, "a stopped timer stays silent");
        timer.interval = 1000;
        timer.start();
        Stage.advance(1000);
        compare(timer.fired, 2, "a new interval applies on start");
    }

    function test_notRunningUntilStarted() {
        const timer = createTemporaryObject(timerComponent, testCase);
        Stage.advance(60000);
        compare(timer.fired, 0);
    }
}
