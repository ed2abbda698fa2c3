/* Login page: checks the login with the service and, on success, raises the session-start
 * command that the service chose for this user ("successlogin", "init" or "login").
 * The desktop client reads the last login name from the Base64 "usr" parameter of the address. */
(function () {
    'use strict';

    var CONFIG_URL = '/ZorvLogin/config';
    var AUTH_URL = '/ZorvLogin/auth';
    var SESSION_COMMANDS = ['successlogin', 'init', 'login'];

    var form = document.getElementById('login-form');
    var loginInput = document.getElementById('login');
    var passwordInput = document.getElementById('password');
    var submit = document.getElementById('submit');
    var message = document.getElementById('message');
    var busy = false;

    function say(text, kind) {
        message.textContent = text || '';
        message.className = 'message' + (kind ? ' ' + kind : '');
    }

    function setBusy(on) {
        busy = on;
        submit.disabled = on;
        loginInput.disabled = on;
        passwordInput.disabled = on;
    }

    function prefill() {
        var last = zv.base64Text(zv.query.usr || '');
        if (last) {
            loginInput.value = last;
            passwordInput.focus();
        } else {
            loginInput.focus();
        }
        var ips = zv.base64Text(zv.query.ips || '');
        if (ips) {
            document.getElementById('station').textContent = 'This station: ' + ips;
        }
    }

    function postAuth(body) {
        return fetch(AUTH_URL, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify(body),
            credentials: 'same-origin',
            cache: 'no-store'
        }).then(function (r) {
            return r.json().catch(function () {
                var e = new Error(r.ok ? 'The service gave an answer this page cannot read.'
                    : 'The service answered with HTTP ' + r.status + '.');
                e.shown = true;
                throw e;
            });
        });
    }

    function signedIn(answer, login) {
        if (SESSION_COMMANDS.indexOf(answer.command) < 0 || typeof answer.arg !== 'string') {
            say('The service did not say how to start the session.', 'error');
            setBusy(false);
            return;
        }
        say('Signed in as ' + login + '. Opening your workspace\u2026', 'ok');
        // The client holds this call until the session has started; afterwards the start
        // window closes. In a plain browser the alert just shows the command.
        var sent = zv.cmd(answer.command, answer.arg);
        if (!sent) {
            say('The session could not be started: the answer of the service is malformed.', 'error');
            setBusy(false);
            return;
        }
        setBusy(false);
        passwordInput.value = '';
        var link = mainScreenLink(answer);
        if (answer.command === 'login') {
            // A "login" session has no tab window yet: it comes with the first window this page
            // opens, the contacts screen.
            window.open(link || fallbackLink(answer.arg), '_blank');
        } else if (!zv.hasWebkit && link) {
            message.innerHTML = '';
            message.appendChild(document.createTextNode('Signed in as ' + login + '. '));
            var a = document.createElement('a');
            a.href = link;
            a.textContent = 'Continue in this browser';
            message.appendChild(a);
        }
    }

    /* The address of the contacts screen as the service gave it: a "link" member of the answer,
       or the "C" screen of the record that an "init" answer carries. */
    function mainScreenLink(answer) {
        if (typeof answer.link === 'string' && isOwnLink(answer.link)) {
            return answer.link;
        }
        if (answer.command !== 'init') {
            return null;
        }
        try {
            var record = JSON.parse(zv.base64Text(answer.arg) || 'null');
            var screens = record && record.data && record.data.tabs_screens;
            var c = screens && screens.C;
            return c && typeof c.link === 'string' && isOwnLink(c.link) ? c.link : null;
        } catch (e) {
            return null;
        }
    }

    /* Only addresses of this service are opened from an answer. */
    function isOwnLink(link) {
        try {
            return new URL(link, window.location.href).origin === zv.origin;
        } catch (e) {
            return false;
        }
    }

    /* Without a link from the service: the contacts screen for "cid|x|werk". */
    function fallbackLink(arg) {
        var f = String(arg).split('|');
        return zv.origin + '/ZorvT/users/zv_mac.php?page=crm/crm&from_login=yes&cid=' +
            encodeURIComponent(f[0] || '') + '&werk=' + encodeURIComponent(f[2] || '');
    }

    function attempt(body, login) {
        if (busy) {
            return;
        }
        setBusy(true);
        say(body.auto ? 'Signing in as ' + login + '\u2026' : 'Checking\u2026');
        postAuth(body).then(function (answer) {
            if (answer && answer.ok) {
                signedIn(answer, login);
                return;
            }
            setBusy(false);
            say((answer && answer.message) || 'The login or the password is not correct.', 'error');
            passwordInput.value = '';
            passwordInput.focus();
        }).catch(function (e) {
            setBusy(false);
            say(e && e.shown ? e.message : 'The service cannot be reached. Please try again.',
                'error');
        });
    }

    form.addEventListener('submit', function (ev) {
        ev.preventDefault();
        var login = loginInput.value.trim();
        var password = passwordInput.value;
        if (!login) {
            say('Please enter your login.', 'error');
            loginInput.focus();
            return;
        }
        if (!password) {
            say('Please enter your password.', 'error');
            passwordInput.focus();
            return;
        }
        attempt({ login: login, password: password }, login);
    });

    prefill();

    // A service started for a demonstration may name a user that signs in without a password.
    fetch(CONFIG_URL, { credentials: 'same-origin', cache: 'no-store' }).then(function (r) {
        return r.ok ? r.json() : null;
    }).then(function (config) {
        var auto = config && typeof config.autoLogin === 'string' ? config.autoLogin : '';
        if (auto) {
            loginInput.value = auto;
            attempt({ login: auto, auto: true }, auto);
        }
    }).catch(function () { /* no configuration: the form is used as usual */ });
})();
