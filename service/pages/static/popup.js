/* Popup windows: ask the desktop client for the window's size and title, and wire the Print
 * and Close buttons. A popup page declares itself with
 *   <body data-popup-name="page=invoice/invoice" data-popup-title="Invoice"
 *         data-popup-width="800" data-popup-height="640">
 * The name is a piece of the popup's own address, so the size the client remembers under it is
 * found again the next time the same popup opens. */
(function () {
    'use strict';

    function number(v, fallback) {
        var n = parseInt(v, 10);
        return isFinite(n) && n > 0 ? n : fallback;
    }

    function setup() {
        var b = document.body;
        var name = b.getAttribute('data-popup-name');
        if (name) {
            zv.resize(name, b.getAttribute('data-popup-title') || document.title,
                number(b.getAttribute('data-popup-width'), 640),
                number(b.getAttribute('data-popup-height'), 480));
        }
        document.querySelectorAll('[data-print]').forEach(function (btn) {
            btn.addEventListener('click', function () {
                zv.print();
            });
        });
        document.querySelectorAll('[data-close]').forEach(function (btn) {
            btn.addEventListener('click', function () {
                zv.closePopup();
            });
        });
    }

    /* Closes this popup window: the desktop client closes the window that raises "forceclose";
       a browser closes a window that a script opened. */
    zv.closePopup = function () {
        if (zv.hasWebkit) {
            zv.cmd('forceclose', '');
        } else {
            window.close();
        }
    };

    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', setup);
    } else {
        setup();
    }
})();
