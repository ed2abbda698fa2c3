/* Shared helpers of the Zorvane reference pages.
 *
 * - zv.cmd(name, ...args) raises a desktop command through the alert channel
 *   ("mac::NAME::p1::p2...", or "mac::NAME::" without arguments).
 * - The page functions that the desktop client calls (focusTab, focus_editor, ConfirmYes, ...)
 *   exist on every page that loads this file. Each call is shown in the strip at the bottom of
 *   the page and reported to the service, so a person and a test can both see what the client did.
 * - Links and windows opened by the pages carry the identity of the screen (cid, werk, h) on.
 *
 * This file is loaded in <head> without "defer" so that the page functions exist before the
 * client can call them; everything that touches the DOM waits for DOMContentLoaded.
 */
(function () {
    'use strict';

    var SEPARATOR = '::';
    var MAX_ARGS = 5;
    var PAGE_CALL_URL = '/ZorvT/users/ajax/page_call.php';
    var PAGE_DATA_URL = '/ZorvT/users/ajax/page_data.php';
    var SCREEN_URL = '/ZorvT/users/zv_mac.php';
    var SCREEN_NAME = /^[A-Za-z0-9_\/-]+$/;
    var COMMAND_NAME = /^[A-Za-z0-9_]+$/;
    var INITIAL_SCREENS = ['crm/crm', 'crm/loader', 'inbox/inbox', 'agenda/agenda'];

    var zv = window.zv || {};
    window.zv = zv;

    // ------------------------------------------------------------------ query and identity

    /* Parses a query string into an object. A "+" stays a "+": the login URL carries Base64
       values that are not percent-escaped, and reading "+" as a blank would corrupt them. */
    function parseQuery(search) {
        var out = {};
        var text = (search || '').replace(/^\?/, '');
        if (!text) {
            return out;
        }
        text.split('&').forEach(function (pair) {
            if (!pair) {
                return;
            }
            var eq = pair.indexOf('=');
            var key = eq < 0 ? pair : pair.slice(0, eq);
            var value = eq < 0 ? '' : pair.slice(eq + 1);
            try {
                key = decodeURIComponent(key);
            } catch (e) { /* keep the raw key */ }
            try {
                value = decodeURIComponent(value);
            } catch (e) { /* keep the raw value */ }
            if (!(key in out)) {
                out[key] = value;
            }
        });
        return out;
    }

    zv.parseQuery = parseQuery;
    zv.query = parseQuery(window.location.search);
    zv.ident = {
        cid: zv.query.cid || '',
        werk: zv.query.werk || '',
        h: zv.query.h || ''
    };
    zv.hasWebkit = !!(window.webkit && window.webkit.messageHandlers);

    /* Joins [key, value] pairs into query text. Values are escaped; keys are our own names. */
    function joinPairs(pairs) {
        return pairs.filter(function (p) {
            return p && p[0];
        }).map(function (p) {
            return p.length < 2 || p[1] === undefined || p[1] === null
                ? p[0]
                : p[0] + '=' + encodeURIComponent(String(p[1]));
        }).join('&');
    }

    /* Turns "a=1&b=2", an object or a list of pairs into a list of pairs. */
    function toPairs(extra) {
        if (!extra) {
            return [];
        }
        if (Array.isArray(extra)) {
            return extra.slice();
        }
        if (typeof extra === 'string') {
            return extra.replace(/^[?&]+/, '').split('&').filter(Boolean).map(function (part) {
                var eq = part.indexOf('=');
                return eq < 0 ? [part] : [part.slice(0, eq), decodeURIComponent(part.slice(eq + 1))];
            });
        }
        return Object.keys(extra).map(function (k) {
            return [k, extra[k]];
        });
    }

    /* Builds the query of a link: the given pairs, then cid, werk and h of this screen, and a
       "key" last, because the client takes everything after "&key=" as the tab's key. */
    function buildQuery(first, extra) {
        var pairs = first.concat(toPairs(extra));
        var key = null;
        pairs = pairs.filter(function (p) {
            if (p[0] === 'key') {
                key = p[1];
                return false;
            }
            return true;
        });
        ['cid', 'werk', 'h'].forEach(function (name) {
            if (zv.ident[name] !== '') {
                pairs.push([name, zv.ident[name]]);
            }
        });
        if (key !== null) {
            pairs.push(['key', key]);
        }
        return joinPairs(pairs);
    }

    zv.origin = window.location.origin && window.location.origin !== 'null'
        ? window.location.origin
        : window.location.protocol + '//' + window.location.host;
    zv.zone = zv.origin + '/ZorvT';

    /* URL of a screen: /ZorvT/users/zv_mac.php?page=NAME&...&cid=..&werk=..&h=..
       The page name is written as it is ("page=crm/crm"), because the client recognises screens
       by that exact text. */
    zv.screenUrl = function (page, extra) {
        if (!SCREEN_NAME.test(page)) {
            throw new Error('bad screen name: ' + page);
        }
        var pairs = toPairs(extra);
        // The screens opened at login are registered under their login link; a link written the
        // same way brings that tab forward instead of opening a second one.
        if (INITIAL_SCREENS.indexOf(page) >= 0 && !pairs.some(function (p) {
            return p[0] === 'from_login';
        })) {
            pairs.unshift(['from_login', 'yes']);
        }
        var q = buildQuery([], pairs);
        return zv.origin + SCREEN_URL + '?page=' + page + (q ? '&' + q : '');
    };

    /* URL of another page of the zone, e.g. zv.pathUrl('pages/chat/chat.php'). */
    zv.pathUrl = function (path, extra) {
        var clean = String(path).replace(/^\/+/, '');
        if (!/^[A-Za-z0-9_\/.-]+$/.test(clean) || clean.indexOf('..') >= 0) {
            throw new Error('bad page path: ' + path);
        }
        var q = buildQuery([], extra);
        return zv.zone + '/' + clean + (q ? '?' + q : '');
    };

    /* Opens a URL the way the service's pages do: with window.open, which the desktop client
       turns into a tab, an existing tab or a popup window. In a plain browser the target name
       keeps one browser tab per screen. */
    zv.open = function (url, target) {
        var w = window.open(url, target || '_blank');
        zv.showSent('open ' + url);
        return w;
    };

    // ------------------------------------------------------------------ desktop commands

    /* Builds the text of a desktop command. Throws when the command could not be read back as
       written: the channel has no escaping, so an argument holding "::" would be cut there and its
       remainder taken as the next argument. */
    zv.commandText = function (name, args) {
        if (!COMMAND_NAME.test(String(name))) {
            throw new Error('bad command name: ' + name);
        }
        var list = (args || []).map(function (a) {
            return a === undefined || a === null ? '' : String(a);
        });
        if (list.length > MAX_ARGS) {
            throw new Error('a command takes at most ' + MAX_ARGS + ' arguments');
        }
        list.forEach(function (a) {
            if (a.indexOf(SEPARATOR) >= 0) {
                throw new Error('an argument may not contain "' + SEPARATOR + '": ' + a);
            }
        });
        return ['mac', name].concat(list).join(SEPARATOR) + (list.length ? '' : SEPARATOR);
    };

    /* Raises a desktop command. Returns the text sent, or null when it was refused. */
    zv.cmd = function (name) {
        var args = Array.prototype.slice.call(arguments, 1);
        var text;
        try {
            text = zv.commandText(name, args);
        } catch (e) {
            zv.toast('Not sent: ' + e.message, 'error');
            return null;
        }
        zv.lastCommand = text;
        zv.showSent(text);
        // The client answers the alert only after the command has run, so this call returns
        // when the desktop is done.
        window.alert(text);
        return text;
    };

    // ------------------------------------------------------------------ script messages

    /* Asks the client to size this popup window. Outside the client there is nothing to size. */
    zv.resize = function (name, title, width, height) {
        var body = { action: 'resize', name: name, width: width, height: height };
        if (title) {
            body.title = title;
        }
        var handlers = window.webkit && window.webkit.messageHandlers;
        if (handlers && handlers.zv && typeof handlers.zv.postMessage === 'function') {
            try {
                handlers.zv.postMessage(body);
                zv.showSent('resize ' + name + ' ' + width + '\u00d7' + height);
                return true;
            } catch (e) {
                zv.toast('resize failed: ' + e.message, 'error');
            }
        }
        return false;
    };

    zv.print = function () {
        window.print();
    };

    // ------------------------------------------------------------------ page data

    /* Reads page data of the service for this screen's user. Resolves with the payload. */
    zv.data = function (what) {
        var url = PAGE_DATA_URL + '?' + joinPairs([['what', what], ['cid', zv.ident.cid],
            ['werk', zv.ident.werk], ['h', zv.ident.h]]);
        return fetch(url, { credentials: 'same-origin', cache: 'no-store' }).then(function (r) {
            if (!r.ok) {
                throw new Error('HTTP ' + r.status);
            }
            return r.json();
        }).then(function (json) {
            if (json && !Array.isArray(json) && json.data !== undefined &&
                Object.keys(json).every(function (k) { return k === 'data' || k === 'status'; })) {
                return json.data;
            }
            return json;
        });
    };

    // ------------------------------------------------------------------ page functions

    var handlers = {};
    var calls = [];
    zv.calls = calls;

    /* Lets a page give a page function its own behaviour, e.g.
       zv.on('navigate_to_contact2', function (id) { ... }). */
    zv.on = function (fn, handler) {
        handlers[fn] = handler;
    };

    function quoteArgs(args) {
        return args.map(function (a) {
            return "'" + String(a).replace(/\\/g, '\\\\').replace(/'/g, "\\'") + "'";
        }).join(',');
    }

    /* Reports go out one after the other, so the service stores them in the order of the calls
       (parallel requests could arrive in any order). */
    var reports = Promise.resolve();

    function reportCall(fn, args) {
        var body = JSON.stringify({ fn: fn, args: args, page: window.location.href });
        if (window.location.protocol !== 'http:' && window.location.protocol !== 'https:' ||
            typeof fetch !== 'function') {
            return;
        }
        reports = reports.then(function () {
            return fetch(PAGE_CALL_URL, {
                method: 'POST',
                headers: { 'Content-Type': 'application/json' },
                body: body,
                credentials: 'same-origin',
                keepalive: true
            });
        }).catch(function () { /* the report is best effort; the strip still shows the call */ });
    }

    function pageCall(fn, rawArgs) {
        var args = Array.prototype.map.call(rawArgs, function (a) {
            return a === undefined || a === null ? '' : String(a);
        });
        var entry = { fn: fn, args: args, text: fn + '(' + quoteArgs(args) + ')', time: new Date() };
        calls.push(entry);
        reportCall(fn, args);
        renderStrip(entry);
        var handler = handlers[fn] || defaults[fn];
        if (handler) {
            try {
                return handler.apply(null, args);
            } catch (e) {
                zv.toast(fn + ' failed: ' + e.message, 'error');
            }
        }
        return undefined;
    }

    /* Menu item ids that lead to a screen; the client hands them to top_menu_click and
       manage_pop_items when a menu entry is chosen and no tab already shows that screen. */
    zv.menuScreens = {
        tm_goto_contacts_from_login: ['crm/crm'],
        tm_goto_contact_list: ['crm/crm'],
        tm_goto_contacts: ['crm/crm'],
        tm_goto_home_dashboard: ['crm/loader'],
        tm_goto_inbox: ['inbox/inbox'],
        tm_goto_agenda: ['agenda/agenda'],
        tm_goto_tasks: ['task/tasks'],
        tm_goto_tasks_dashboard: ['task/tasks'],
        tm_goto_file_list: ['files/files'],
        tm_goto_fld_list: ['projects/projects'],
        tm_goto_email: ['zv_email'],
        tm_goto_desktop: ['crm/desktop']
    };

    zv.openScreen = function (page, extra) {
        return zv.open(zv.screenUrl(page, extra), 'zv_' + page.replace(/[^A-Za-z0-9]/g, '_'));
    };

    zv.refresh = function () {
        if (handlers.refresh) {
            handlers.refresh();
        } else {
            window.location.reload();
        }
    };

    function menuClick(id) {
        if (id === 'refresh') {
            zv.refresh();
            return;
        }
        var target = zv.menuScreens[id];
        if (target) {
            zv.openScreen(target[0], target[1]);
            return;
        }
        if (handlers.menu && handlers.menu(id) !== false) {
            return;
        }
        zv.toast('Menu item \u201c' + id + '\u201d');
    }

    var defaults = {
        focusTab: function () { },
        selected_screen: function () { },
        focus_editor: function () {
            var el = document.querySelector('[data-zv-editor]');
            if (el) {
                el.focus();
            }
        },
        ConfirmYes: function () { },
        ConfirmNo: function () { },
        view_notification: function (type, itemID, nawID) {
            zv.toast('Notification ' + (type || '?') + ' ' + (itemID || '') +
                (nawID ? ' (contact ' + nawID + ')' : ''));
        },
        navigate_to_contact2: function (id) {
            zv.openScreen('crm/contact', [['id', id], ['key', 'contact_' + id]]);
        },
        top_menu_click: menuClick,
        manage_pop_items: menuClick
    };

    zv.pageFunctions = ['focusTab', 'focus_editor', 'ConfirmYes', 'ConfirmNo', 'view_notification',
        'navigate_to_contact2', 'top_menu_click', 'manage_pop_items', 'selected_screen'];

    zv.pageFunctions.forEach(function (fn) {
        window[fn] = function () {
            return pageCall(fn, arguments);
        };
    });

    /* After a file choice the client evaluates this bare name; it only has to exist. */
    window.MAC_AddFullPath = function () { };

    // ------------------------------------------------------------------ strip, toasts

    var strip = null;
    var pending = [];

    function el(tag, cls, text) {
        var e = document.createElement(tag);
        if (cls) {
            e.className = cls;
        }
        if (text !== undefined) {
            e.textContent = text;
        }
        return e;
    }

    function timeText(d) {
        return d.toTimeString().slice(0, 8);
    }

    /* Finds or makes the strip. Screens and popups get it in their frame at once; a page
       without a frame (the login page) gets a floating one only when there is something to show. */
    function ensureStrip(force) {
        if (strip || !document.body) {
            return strip;
        }
        strip = document.getElementById('zv-strip');
        if (!strip) {
            var host = document.querySelector('.app, .popup');
            if (!host && !force) {
                return null;
            }
            strip = el('div', 'desk-strip' + (host ? '' : ' floating'));
            strip.id = 'zv-strip';
            (host || document.body).appendChild(strip);
        }
        strip.setAttribute('role', 'status');
        strip.innerHTML = '';
        strip.appendChild(el('span', 'label', 'Last call from the desktop:'));
        var call = el('span', 'call', 'none yet');
        call.id = 'zv-last-call';
        strip.appendChild(call);
        var when = el('span', 'muted');
        when.id = 'zv-last-call-time';
        strip.appendChild(when);
        var count = el('button', 'link');
        count.id = 'zv-call-count';
        count.type = 'button';
        count.textContent = '';
        count.title = 'Show every call from the desktop';
        count.addEventListener('click', toggleLog);
        strip.appendChild(count);
        var sent = el('span', 'sent mono');
        sent.id = 'zv-last-sent';
        strip.appendChild(sent);
        return strip;
    }

    function renderStrip(entry) {
        if (!ensureStrip(document.readyState !== 'loading')) {
            pending.push(entry);
            return;
        }
        document.getElementById('zv-last-call').textContent = entry.text;
        document.getElementById('zv-last-call-time').textContent = timeText(entry.time);
        document.getElementById('zv-call-count').textContent =
            calls.length === 1 ? '1 call' : calls.length + ' calls';
        strip.dataset.lastFn = entry.fn;
        strip.dataset.lastArgs = JSON.stringify(entry.args);
        strip.classList.remove('flash');
        void strip.offsetWidth;
        strip.classList.add('flash');
        var log = document.getElementById('zv-call-log');
        if (log) {
            fillLog(log);
        }
    }

    function fillLog(box) {
        var list = box.querySelector('ol');
        list.innerHTML = '';
        calls.slice().reverse().forEach(function (c) {
            var li = el('li');
            li.appendChild(el('span', 't', timeText(c.time)));
            li.appendChild(el('span', 'mono', c.text));
            list.appendChild(li);
        });
    }

    function toggleLog() {
        var box = document.getElementById('zv-call-log');
        if (box) {
            box.remove();
            return;
        }
        box = el('div', 'call-log');
        box.id = 'zv-call-log';
        box.appendChild(el('h2', null, 'Calls from the desktop on this page'));
        box.appendChild(el('ol'));
        document.body.appendChild(box);
        fillLog(box);
    }

    zv.showSent = function (text) {
        zv.lastSent = text;
        if (ensureStrip(document.readyState !== 'loading')) {
            var sent = document.getElementById('zv-last-sent');
            sent.textContent = 'Sent: ' + text;
            sent.title = text;
        }
    };

    zv.toast = function (message, kind) {
        if (!document.body) {
            return;
        }
        var box = document.querySelector('.toast-box');
        if (!box) {
            box = el('div', 'toast-box');
            box.setAttribute('aria-live', 'polite');
            document.body.appendChild(box);
        }
        var t = el('div', 'toast' + (kind ? ' ' + kind : ''), message);
        box.appendChild(t);
        setTimeout(function () {
            t.remove();
        }, 3800);
    };

    // ------------------------------------------------------------------ declarative wiring

    /* Collects the arguments of a [data-cmd] element: data-a1..data-a5, or data-a1-from etc.
       naming an input whose value is used. Trailing arguments that are not given are left off. */
    function argsOf(node) {
        var args = [];
        for (var i = 1; i <= MAX_ARGS; i++) {
            var from = node.getAttribute('data-a' + i + '-from');
            var value = node.getAttribute('data-a' + i);
            if (from) {
                var src = document.querySelector(from);
                value = src ? src.value : '';
            }
            if (value === null) {
                break;
            }
            args.push(value);
        }
        return args;
    }

    /* A command button marked data-required is sent only when the fields it reads are filled. */
    function requiredFilled(node) {
        for (var i = 1; i <= MAX_ARGS; i++) {
            var from = node.getAttribute('data-a' + i + '-from');
            var src = from ? document.querySelector(from) : null;
            if (src && !String(src.value).trim()) {
                var label = src.closest('label');
                var caption = label && label.querySelector('span');
                zv.toast('Please fill in \u201c' + (caption ? caption.textContent : from) + '\u201d.');
                src.focus();
                return false;
            }
        }
        return true;
    }

    function linkUrl(node) {
        var extra = node.getAttribute('data-extra') || '';
        var key = node.getAttribute('data-key');
        var pairs = toPairs(extra);
        if (key) {
            pairs.push(['key', key]);
        }
        if (node.hasAttribute('data-screen')) {
            return zv.screenUrl(node.getAttribute('data-screen'), pairs);
        }
        return zv.pathUrl(node.getAttribute('data-path'), pairs);
    }

    function wire() {
        document.querySelectorAll('[data-screen], [data-path]').forEach(function (node) {
            try {
                var url = linkUrl(node);
                if (node.tagName === 'A') {
                    node.href = url;
                }
                node.dataset.url = url;
            } catch (e) { /* a wrong link stays inert */ }
        });
        var here = (zv.query.page || '').toLowerCase();
        document.querySelectorAll('.nav a[data-screen]').forEach(function (a) {
            if (a.getAttribute('data-screen').toLowerCase() === here) {
                a.classList.add('active');
            }
        });
        var who = document.getElementById('zv-ident');
        if (who) {
            who.textContent = zv.ident.cid
                ? 'Company ' + zv.ident.cid + ' \u00b7 user ' + zv.ident.werk
                : 'No user in the address';
        }
    }

    document.addEventListener('click', function (ev) {
        var node = ev.target.closest && ev.target.closest('[data-cmd], [data-screen], [data-path]');
        if (!node || node.disabled) {
            return;
        }
        if (node.hasAttribute('data-cmd')) {
            ev.preventDefault();
            if (node.hasAttribute('data-required') && !requiredFilled(node)) {
                return;
            }
            zv.cmd.apply(null, [node.getAttribute('data-cmd')].concat(argsOf(node)));
            return;
        }
        if (ev.ctrlKey || ev.metaKey || ev.shiftKey || ev.button !== 0) {
            return;
        }
        ev.preventDefault();
        var url = node.dataset.url || linkUrl(node);
        var target = node.getAttribute('data-target') ||
            (node.hasAttribute('data-screen')
                ? 'zv_' + node.getAttribute('data-screen').replace(/[^A-Za-z0-9]/g, '_')
                : '_blank');
        zv.open(url, target);
    });

    document.addEventListener('DOMContentLoaded', function () {
        ensureStrip(pending.length > 0);
        wire();
        pending.splice(0).forEach(renderStrip);
    });

    // ------------------------------------------------------------------ small utilities

    zv.escape = function (text) {
        return String(text === undefined || text === null ? '' : text)
            .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
            .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
    };

    zv.initials = function (name) {
        var letters = String(name || '').split(/\s+/).map(function (w) {
            var m = w.match(/\p{L}/u);
            return m ? m[0].toUpperCase() : '';
        }).filter(Boolean);
        return letters.slice(0, 2).join('') || '?';
    };

    /* Decodes Base64 (standard or URL alphabet) into UTF-8 text; null when it is not Base64. */
    zv.base64Text = function (b64) {
        if (!b64) {
            return '';
        }
        try {
            var clean = String(b64).replace(/ /g, '+').replace(/-/g, '+').replace(/_/g, '/')
                .replace(/\s/g, '');
            while (clean.length % 4) {
                clean += '=';
            }
            var bin = window.atob(clean);
            var bytes = new Uint8Array(bin.length);
            for (var i = 0; i < bin.length; i++) {
                bytes[i] = bin.charCodeAt(i);
            }
            return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
        } catch (e) {
            return null;
        }
    };
})();
