/* Demo records shown by the CRM screens. Documents come from the service (page data); the
 * people, mail, appointments, tasks and projects of the demo company live here. */
(function () {
    'use strict';

    var today = new Date();
    function day(offset, h, m) {
        var d = new Date(today.getFullYear(), today.getMonth(), today.getDate() + offset, h, m || 0);
        return d;
    }

    window.zvDemo = {
        contacts: [
            { id: '1', name: 'Anna de Vries', company: 'Noordlicht Architecten', role: 'Director',
              email: 'anna@noordlicht.test', phone: '+31 20 555 0101', city: 'Amsterdam',
              status: 'Customer', owner: 'Demo User' },
            { id: '2', name: 'Bram Jansen', company: 'Jansen Bouw', role: 'Project lead',
              email: 'bram@jansenbouw.test', phone: '+31 30 555 0144', city: 'Utrecht',
              status: 'Customer', owner: 'Demo User' },
            { id: '3', name: 'Clara Okafor', company: 'Helix Medical', role: 'Purchasing',
              email: 'clara.okafor@helix.test', phone: '+44 20 5550 1187', city: 'London',
              status: 'Prospect', owner: 'Demo User' },
            { id: '4', name: 'Daniel Weber', company: 'Weber & Sohn GmbH', role: 'Owner',
              email: 'd.weber@weber-sohn.test', phone: '+49 221 555 0190', city: 'Cologne',
              status: 'Customer', owner: 'Init User' },
            { id: '5', name: 'Eva Lindqvist', company: 'Fjord Logistics', role: 'Operations',
              email: 'eva@fjordlog.test', phone: '+46 8 555 012 12', city: 'Stockholm',
              status: 'Lead', owner: 'Demo User' },
            { id: '6', name: 'Farid Haddad', company: 'Cedar Consulting', role: 'Partner',
              email: 'farid@cedar.test', phone: '+32 2 555 01 77', city: 'Brussels',
              status: 'Prospect', owner: 'Login User' },
            { id: '42', name: 'Grace Mulder', company: 'Mulder Advocaten', role: 'Lawyer',
              email: 'grace@mulderadv.test', phone: '+31 70 555 0142', city: 'The Hague',
              status: 'Customer', owner: 'Demo User' }
        ],

        messages: [
            { id: '9001', from: 'Anna de Vries', email: 'anna@noordlicht.test', contact: '1',
              subject: 'Revised offer for the Keizersgracht project',
              when: day(0, 9, 12), unread: true,
              body: 'Hello,\n\nThank you for the revised offer. Could you send the spreadsheet with ' +
                    'the updated cost breakdown as well? We would like to discuss it on Thursday.\n\n' +
                    'Kind regards,\nAnna' },
            { id: '9002', from: 'Bram Jansen', email: 'bram@jansenbouw.test', contact: '2',
              subject: 'Site visit moved to next week', when: day(0, 8, 3), unread: true,
              body: 'Hi,\n\nThe site visit has to move to next Tuesday, same time. ' +
                    'Does that still work for you?\n\nBram' },
            { id: '9003', from: 'Clara Okafor', email: 'clara.okafor@helix.test', contact: '3',
              subject: 'Question about the service contract', when: day(-1, 16, 40), unread: false,
              body: 'Dear team,\n\nBefore we sign, we would like to know whether the support hours ' +
                    'include weekends.\n\nBest,\nClara Okafor' },
            { id: '9004', from: 'Fjord Logistics', email: 'eva@fjordlog.test', contact: '5',
              subject: 'Invoice 2024-118 received', when: day(-2, 11, 5), unread: false,
              body: 'Hello,\n\nWe have received invoice 2024-118 and scheduled it for payment.\n\nEva' }
        ],

        events: [
            { id: 'e1', title: 'Call with Anna de Vries', contact: '1', start: day(0, 10, 0),
              end: day(0, 10, 30), place: 'Phone' },
            { id: 'e2', title: 'Offer review', contact: '2', start: day(0, 14, 0), end: day(0, 15, 0),
              place: 'Meeting room 2' },
            { id: 'e3', title: 'Helix Medical demo', contact: '3', start: day(1, 11, 0),
              end: day(1, 12, 0), place: 'Online' },
            { id: 'e4', title: 'Site visit Jansen Bouw', contact: '2', start: day(3, 9, 30),
              end: day(3, 11, 0), place: 'Utrecht' },
            { id: 'e5', title: 'Quarterly planning', contact: '', start: day(4, 13, 0),
              end: day(4, 16, 0), place: 'Office' }
        ],

        tasks: [
            { id: 't1', title: 'Send cost breakdown to Anna', contact: '1', due: day(0, 17),
              state: 'todo', priority: 'high' },
            { id: 't2', title: 'Confirm new site visit date', contact: '2', due: day(1, 12),
              state: 'todo', priority: 'normal' },
            { id: 't3', title: 'Answer support hours question', contact: '3', due: day(0, 12),
              state: 'doing', priority: 'high' },
            { id: 't4', title: 'Prepare Helix demo', contact: '3', due: day(1, 10),
              state: 'doing', priority: 'normal' },
            { id: 't5', title: 'Book invoice 2024-118', contact: '5', due: day(-1, 12),
              state: 'done', priority: 'normal' },
            { id: 't6', title: 'Update contract template', contact: '', due: day(5, 12),
              state: 'todo', priority: 'low' }
        ],

        projects: [
            { id: 'p1', name: 'Keizersgracht renovation', contact: '1', stage: 'Offer', progress: 35,
              value: 48500, invoice: '2024-121' },
            { id: 'p2', name: 'Jansen Bouw office fit-out', contact: '2', stage: 'Running',
              progress: 70, value: 126000, invoice: '2024-119' },
            { id: 'p3', name: 'Helix service contract', contact: '3', stage: 'Negotiation',
              progress: 15, value: 22000, invoice: '' },
            { id: 'p4', name: 'Fjord warehouse scanning', contact: '5', stage: 'Closed',
              progress: 100, value: 9800, invoice: '2024-118' }
        ],

        contact: function (id) {
            return this.contacts.filter(function (c) {
                return c.id === String(id);
            })[0] || null;
        },

        money: function (n) {
            return '\u20ac\u00a0' + Number(n).toLocaleString('en-GB', { minimumFractionDigits: 2,
                maximumFractionDigits: 2 });
        },

        dayText: function (d) {
            return d.toLocaleDateString('en-GB', { weekday: 'short', day: 'numeric', month: 'short' });
        },

        timeText: function (d) {
            return d.toLocaleTimeString('en-GB', { hour: '2-digit', minute: '2-digit' });
        },

        whenText: function (d) {
            var now = new Date();
            if (d.toDateString() === now.toDateString()) {
                return this.timeText(d);
            }
            return this.dayText(d);
        }
    };
})();
