/* Test driver for the end-to-end workspace test, added to a copy of the service's home dashboard.
 * It plays the page's part on the test's cue: the test writes one step per line into
 * /static/e2e-step.txt ("ID VERB ARGUMENT"), the driver runs each new step once and reports it
 * as the page call "e2e_step", so the test knows the page acted.
 *   open SCREEN:page | PATH:path | URL   window.open of that address
 *   go URL                               the page navigates its own frame there
 * SCREEN: and PATH: addresses are built by the service's own zv.js, with the user's link values. */
(function () {
    'use strict';
    var done = {};

    function address(arg) {
        if (arg.indexOf('SCREEN:') === 0) {
            return zv.screenUrl(arg.slice(7));
        }
        if (arg.indexOf('PATH:') === 0) {
            return zv.pathUrl(arg.slice(5));
        }
        return arg;
    }

    function report(id, verb, url) {
        return fetch('/ZorvT/users/ajax/page_call.php', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ fn: 'e2e_step', args: [id, verb, url], page: location.href })
        }).catch(function () { });
    }

    function run(line) {
        var parts = line.split(' ');
        var id = parts[0], verb = parts[1], url = address(parts.slice(2).join(' '));
        if (!id || done[id]) {
            return;
        }
        done[id] = true;
        report(id, verb, url).then(function () {
            if (verb === 'open') {
                window.open(url, '_blank');
            } else if (verb === 'go') {
                window.location.href = url;
            }
        });
    }

    function poll() {
        fetch('/static/e2e-step.txt', { cache: 'no-store' })
            .then(function (r) { return r.ok ? r.text() : ''; })
            .then(function (text) {
                text.split('\n').map(function (l) { return l.trim(); })
                    .filter(Boolean).forEach(run);
            })
            .catch(function () { })
            .then(function () { setTimeout(poll, 250); });
    }

    // Steps written before this page loaded are not this page's to run.
    fetch('/static/e2e-step.txt', { cache: 'no-store' })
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
