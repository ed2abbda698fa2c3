/* Test driver for the end-to-end remote-control test, added to a copy of the service's home
 * dashboard. The test writes one step per line into /static/e2e-remote-step.txt
 * ("ID COMMAND ARGUMENT"); the driver runs each new step once through the service's own zv.cmd
 * (the page command "mac::COMMAND::ARGUMENT"; the step "ID print -" calls window.print()
 * instead) and reports it as the page call "e2e_remote_step", so the test knows the page
 * acted. */
(function () {
    'use strict';
    var STEPS = '/static/e2e-remote-step.txt';
    var done = {};

    function report(id, command) {
        return fetch('/ZorvT/users/ajax/page_call.php', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ fn: 'e2e_remote_step', args: [id, command], page: location.href })
        }).catch(function () { });
    }

    function run(line) {
        var parts = line.split(' ');
        var id = parts[0], command = parts[1], argument = parts.slice(2).join(' ');
        if (!id || !command || done[id]) {
            return;
        }
        done[id] = true;
        report(id, command).then(function () {
            if (command === 'print') {
                // The page's own print function, which the client's print dialog serves.
                window.print();
            } else {
                zv.cmd(command, argument);
            }
        });
    }

    function poll() {
        fetch(STEPS, { cache: 'no-store' })
            .then(function (r) { return r.ok ? r.text() : ''; })
            .then(function (text) {
                text.split('\n').map(function (l) { return l.trim(); })
                    .filter(Boolean).forEach(run);
            })
            .catch(function () { })
            .then(function () { setTimeout(poll, 250); });
    }

    // Steps written before this page loaded are not this page's to run.
    fetch(STEPS, { cache: 'no-store' })
        .then(function (r) { return r.ok ? r.text() : ''; })
        .then(function (text) {
            text.split('\n').forEach(function (l) {
                var id = l.trim().split(' ')[0];
                if (id) {
                    done[id] = true;
                }
            });
        })
        .catch(function () { })
        .then(poll);
}());
