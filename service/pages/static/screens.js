/* Frame of the CRM screens (the sidebar) and the document list that several screens share.
 * Load after zv.js, at the end of <body>: the sidebar is built at once, before zv.js wires the
 * links on DOMContentLoaded. */
(function () {
    'use strict';

    var NAV = [
        { screen: 'crm/loader', label: 'Home', ico: '\u2302' },
        { screen: 'crm/crm', label: 'Contacts', ico: '\u263a' },
        { screen: 'inbox/inbox', label: 'Inbox', ico: '\u2709' },
        { screen: 'agenda/agenda', label: 'Agenda', ico: '\u25a6' },
        { screen: 'task/tasks', label: 'Tasks', ico: '\u2713' },
        { screen: 'files/files', label: 'Files', ico: '\u25a4' },
        { screen: 'projects/projects', label: 'Projects', ico: '\u25eb' },
        { sep: true },
        { screen: 'zv_email', label: 'New e-mail', ico: '\u270e' },
        { path: 'pages/chat/chat.php', label: 'Chat', ico: '\u25cd', target: 'zv_chat' },
        { screen: 'crm/desktop', label: 'Desktop tools', ico: '\u2699' }
    ];

    function buildSidebar() {
        var app = document.querySelector('.app');
        if (!app || app.querySelector('.sidebar')) {
            return;
        }
        var side = document.createElement('aside');
        side.className = 'sidebar';
        var html = '<div class="brand"><span class="brand-mark">Z</span> Zorvane</div><nav class="nav">';
        NAV.forEach(function (item) {
            if (item.sep) {
                html += '<div class="nav-sep"></div>';
                return;
            }
            html += '<a href="#"' +
                (item.screen ? ' data-screen="' + item.screen + '"' : ' data-path="' + item.path + '"') +
                (item.extra ? ' data-extra="' + item.extra + '"' : '') +
                (item.target ? ' data-target="' + item.target + '"' : '') +
                '><span class="ico">' + item.ico + '</span>' + zv.escape(item.label) + '</a>';
        });
        html += '</nav><div class="foot" id="zv-ident"></div>';
        side.innerHTML = html;
        app.insertBefore(side, app.firstChild);
    }

    buildSidebar();

    // ------------------------------------------------------------------ document list

    var VERSION_SEPARATOR = '~^|^~';

    /* Text that may go into a "|"-separated command argument or a file name: no separators,
       no folders. */
    function plainName(text) {
        return String(text || '').replace(/::/g, ' ').replace(/[|\/\\]/g, '-')
            .replace(/\.\.+/g, '.').replace(/^[.\s]+/, '').trim();
    }

    function extOf(doc) {
        if (doc.ext) {
            return String(doc.ext).toLowerCase();
        }
        var name = String(doc.server_path || '').split(VERSION_SEPARATOR)[0].split('/').pop();
        var dot = name.lastIndexOf('.');
        return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
    }

    /* document, template, temporary or version: what the row offers depends on it. */
    function kindOf(doc) {
        var p = String(doc.server_path || '');
        if (p.indexOf('zvbestanden_versioning') === 0) {
            return 'version';
        }
        if (doc.kind === 'template' || p.indexOf('zvtemplates') === 0) {
            return 'template';
        }
        if (doc.kind === 'temp' || /^\/?zvte?mp/.test(p)) {
            return 'temporary';
        }
        return 'document';
    }

    /* The earlier versions of a document as the service lists them, newest first. */
    function versionsOf(doc) {
        return (Array.isArray(doc.versions) ? doc.versions : []).filter(function (v) {
            return v && typeof v.link === 'string' && v.link.indexOf('zvbestanden_versioning') === 0;
        }).slice().sort(function (a, b) {
            return (Number(b.version) || 0) - (Number(a.version) || 0);
        });
    }

    function restoreLink(link) {
        var parts = String(link).split(VERSION_SEPARATOR);
        if (parts.length === 4) {
            return link;
        }
        return parts.length === 3 ? link + VERSION_SEPARATOR + 'r' : null;
    }

    /* The argument of "export_file": folder, file and export name joined by "|". */
    function exportArg(doc) {
        var path = String(doc.server_path || '');
        var cut = path.lastIndexOf('/');
        if (cut <= 0 || cut === path.length - 1) {
            return null;
        }
        var name = plainName(doc.desc) || path.slice(cut + 1).replace(/\.[^.]*$/, '');
        return path.slice(0, cut) + '|' + path.slice(cut + 1) + '|' + name;
    }

    /* The name the desktop client gives a downloaded document: the file id in the file name
       replaced by "description (id)". */
    function localName(doc) {
        var file = String(doc.server_path || '').split('/').pop();
        var id = String(doc.file_id || '');
        if (!id || !doc.desc) {
            return file;
        }
        return file.split(id).join(doc.desc + ' (' + id + ')');
    }

    var LOCAL_FOLDER_KEY = 'zv.localDocumentsFolder';

    function localFolder() {
        try {
            return window.localStorage.getItem(LOCAL_FOLDER_KEY) || '';
        } catch (e) {
            return '';
        }
    }

    function setLocalFolder(value) {
        try {
            window.localStorage.setItem(LOCAL_FOLDER_KEY, value);
        } catch (e) { /* private mode: the field still works for this page */ }
    }

    var openMenu = null;

    function closeMenu() {
        if (openMenu) {
            openMenu.remove();
            openMenu = null;
        }
    }

    document.addEventListener('click', function (ev) {
        if (openMenu && !ev.target.closest('.menu-pop')) {
            closeMenu();
        }
    });

    function moreMenu(anchor, doc, list) {
        closeMenu();
        var menu = document.createElement('div');
        menu.className = 'menu';
        var items = [
            ['Open from cloud storage', function () { zv.cmd('opens3', doc.server_path); }],
            ['Print from cloud storage', function () { zv.cmd('prints3', doc.server_path); }],
            null,
            ['Scan paper into this document', function () {
                zv.cmd('scan', zv.ident.cid + '|' + doc.file_id);
            }, !doc.file_id],
            ['Upload my changes now', function () { zv.cmd('forceupload', doc.file_id); },
                !doc.file_id],
            ['Delete local copy', function () { list.deleteLocal(doc); }]
        ];
        versionsOf(doc).forEach(function (v, i) {
            if (i === 0) {
                items.push(null);
            }
            var label = 'version ' + (v.version !== undefined ? v.version : i + 1);
            items.push(['Open ' + label, function () { zv.cmd('openf', v.link); }]);
            var restore = restoreLink(v.link);
            items.push(['Restore ' + label, function () { zv.cmd('openf', restore); }, !restore]);
        });
        items.forEach(function (it) {
            if (!it) {
                menu.appendChild(document.createElement('hr'));
                return;
            }
            var b = document.createElement('button');
            b.type = 'button';
            b.textContent = it[0];
            b.disabled = !!it[2];
            b.addEventListener('click', function () {
                closeMenu();
                it[1]();
            });
            menu.appendChild(b);
        });
        anchor.parentNode.appendChild(menu);
        openMenu = menu;
    }

    /* Renders the service's documents into a card body.
       options: { filter: function(doc) -> bool, compact: bool } */
    function DocumentList(container, options) {
        this.container = container;
        this.options = options || {};
        this.docs = [];
        this.query = '';
    }

    DocumentList.prototype.load = function () {
        var self = this;
        self.container.innerHTML = '<div class="empty">Loading documents\u2026</div>';
        return zv.data('documents').then(function (docs) {
            self.docs = Array.isArray(docs) ? docs : [];
            self.render();
            return self.docs;
        }).catch(function (e) {
            self.docs = [];
            self.container.innerHTML = '<div class="empty">The documents could not be loaded (' +
                zv.escape(e.message) + ').</div>';
            return [];
        });
    };

    DocumentList.prototype.setQuery = function (q) {
        this.query = String(q || '').toLowerCase();
        this.render();
    };

    DocumentList.prototype.visible = function () {
        var self = this;
        return self.docs.filter(function (d) {
            if (self.options.filter && !self.options.filter(d)) {
                return false;
            }
            if (!self.query) {
                return true;
            }
            return (String(d.desc || '') + ' ' + String(d.server_path || '') + ' ' + extOf(d))
                .toLowerCase().indexOf(self.query) >= 0;
        });
    };

    DocumentList.prototype.render = function () {
        var self = this;
        var docs = self.visible();
        if (!docs.length) {
            self.container.innerHTML = '<div class="empty">' +
                (self.docs.length ? 'No document matches.' : 'No documents yet.') + '</div>';
            return;
        }
        var table = document.createElement('table');
        table.className = 'list documents';
        table.innerHTML = '<thead><tr><th style="width:46px"></th><th>Document</th>' +
            '<th class="num">Actions</th></tr></thead><tbody></tbody>';
        var body = table.querySelector('tbody');
        docs.forEach(function (doc) {
            var tr = document.createElement('tr');
            var ext = extOf(doc);
            var kind = kindOf(doc);
            tr.dataset.fileId = doc.file_id || '';
            tr.dataset.serverPath = doc.server_path || '';
            var label = zv.escape(doc.desc || String(doc.server_path || '').split('/').pop());
            var count = versionsOf(doc).length;
            var badge = kind === 'template' ? ' <span class="badge accent">template</span>'
                : kind === 'version' ? ' <span class="badge warn">version</span>'
                : kind === 'temporary' ? ' <span class="badge">temporary</span>'
                : count > 1 ? ' <span class="badge" title="Earlier versions are in the \u22ef menu">' +
                    count + ' versions</span>' : '';
            tr.innerHTML = '<td><span class="ext ' + zv.escape(ext) + '">' +
                zv.escape(ext || '?') + '</span></td>' +
                '<td><div class="name">' + label + badge + '</div>' +
                (self.options.compact
                    ? (doc.file_id ? '<div class="small muted">No. ' + zv.escape(doc.file_id) + '</div>' : '')
                    : '<div class="path mono muted" title="Location on the service">' +
                        zv.escape(doc.server_path) + '</div>') +
                '</td>' +
                '<td class="actions"></td>';
            var cell = tr.querySelector('.actions');
            function button(text, title, fn, cls) {
                var b = document.createElement('button');
                b.type = 'button';
                b.className = 'small' + (cls ? ' ' + cls : '');
                b.textContent = text;
                b.title = title;
                b.addEventListener('click', fn);
                cell.appendChild(b);
                cell.appendChild(document.createTextNode(' '));
                return b;
            }
            if (kind === 'template') {
                button('New from template', 'Open a new document from this template', function () {
                    zv.cmd('openf', doc.server_path);
                }, 'primary');
            } else if (kind === 'version') {
                button('Open version', 'Open this earlier version (a copy)', function () {
                    zv.cmd('openf', doc.server_path);
                });
                var restore = restoreLink(doc.server_path);
                button('Restore', 'Make this version the current document', function () {
                    zv.cmd('openf', restore);
                }).disabled = !restore;
            } else if (kind === 'temporary') {
                button('Open', 'Open this copy', function () {
                    zv.cmd('openf', doc.server_path);
                }, 'primary');
                button('Print', 'Print on this computer', function () {
                    zv.cmd('printfile', doc.server_path);
                });
            } else {
                button('Open', 'Open for editing (checks the document out)', function () {
                    zv.cmd('openf', doc.server_path);
                }, 'primary');
                button('Read only', 'Open a copy that cannot be changed', function () {
                    zv.cmd('opens3readonly', doc.server_path);
                });
                button('Print', 'Print on this computer', function () {
                    zv.cmd('printfile', doc.server_path);
                });
                var exp = exportArg(doc);
                var eb = button('Export', 'Save a copy in a folder of your choice', function () {
                    zv.cmd('export_file', exp);
                });
                eb.disabled = !exp;
                var wrap = document.createElement('span');
                wrap.className = 'menu-pop';
                var more = document.createElement('button');
                more.type = 'button';
                more.className = 'small';
                more.textContent = '\u22ef';
                more.title = 'More actions';
                more.setAttribute('aria-label', 'More actions');
                more.addEventListener('click', function (ev) {
                    ev.stopPropagation();
                    if (openMenu && openMenu.parentNode === wrap) {
                        closeMenu();
                    } else {
                        moreMenu(more, doc, self);
                    }
                });
                wrap.appendChild(more);
                cell.appendChild(wrap);
            }
            body.appendChild(tr);
        });
        self.container.innerHTML = '';
        self.container.appendChild(table);
    };

    /* Raises "delfile" for the local copy of a document. The page cannot know where the desktop
       keeps its copies, so the folder is a setting of this browser (see the local copy card). */
    DocumentList.prototype.deleteLocal = function (doc) {
        var folder = localFolder().replace(/\/+$/, '');
        var field = document.getElementById('local-path');
        var path = folder ? folder + '/' + localName(doc) : '';
        if (field) {
            field.value = path || localName(doc);
        }
        if (!folder) {
            zv.toast('Set the folder of local copies first (card \u201cLocal copies\u201d).');
            var f = document.getElementById('local-folder');
            if (f) {
                f.focus();
            }
            return;
        }
        zv.cmd('delfile', path);
    };

    /* Wires the "Local copies" card when a screen has one: a folder setting and a path. */
    function wireLocalCard() {
        var folder = document.getElementById('local-folder');
        if (!folder) {
            return;
        }
        folder.value = localFolder();
        folder.addEventListener('change', function () {
            setLocalFolder(folder.value.trim());
        });
    }

    document.addEventListener('DOMContentLoaded', wireLocalCard);

    /* The signed-in user, once per page: the sidebar shows who is working. */
    zv.user = function () {
        if (!zv._user) {
            zv._user = zv.ident.cid ? zv.data('user').then(function (u) {
                return u && typeof u === 'object' ? u : {};
            }) : Promise.resolve({});
        }
        return zv._user;
    };

    document.addEventListener('DOMContentLoaded', function () {
        var foot = document.getElementById('zv-ident');
        if (!foot || !zv.ident.cid) {
            return;
        }
        zv.user().then(function (u) {
            if (u.name || u.login) {
                foot.innerHTML = '<div style="color:#fff">' + zv.escape(u.name || u.login) + '</div>' +
                    '<div>' + zv.escape(u.login || '') + '</div><div>Company ' + zv.escape(zv.ident.cid) + '</div>';
            }
        }).catch(function () { /* keep the plain identity text */ });
    });

    zv.DocumentList = DocumentList;
    zv.docs = { exportArg: exportArg, localName: localName, extOf: extOf, kindOf: kindOf,
        plainName: plainName, versionsOf: versionsOf, restoreLink: restoreLink };

    /* An import key for "import_ab" and "import_calendar": one per import. */
    zv.importKey = function (kind) {
        var rnd = Math.random().toString(36).slice(2, 10);
        return kind + '_' + (zv.ident.cid || '0') + '_' + (zv.ident.werk || '0') + '_' +
            Date.now().toString(36) + rnd;
    };
})();
